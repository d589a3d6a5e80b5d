import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signIn, toast, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');

type Wire = { id: string; name: string; status: string };

async function arrange<T>(request: APIRequestContext, path: string, data: object): Promise<T> {
  const token = await apiToken(request, owner);
  return apiCall<T>(request, token, 'POST', path, data);
}

async function read<T>(request: APIRequestContext, path: string): Promise<T> {
  return apiCall<T>(request, await apiToken(request, owner), 'GET', path);
}

function rowOf(page: Page, table: string, text: string) {
  return page.getByRole('table', { name: table }).getByRole('row').filter({ hasText: text });
}

test('compose a broadcast to a segment from a template and schedule it', async ({ page, request }) => {
  const word = uniqueWord('eid');
  const template = await arrange<Wire>(request, '/templates', {
    name: `Greeting ${word}`,
    body: `Hello {{1}}, ${word} offers are live.`,
    variables: ['customer_name'],
    category: 'marketing',
  });
  const segment = await arrange<Wire>(request, '/segments', {
    name: `VIPs ${word}`,
    rules: [{ field: 'tag', operator: 'equals', value: 'VIP' }],
  });

  await signIn(page, owner);
  await openFromSidebar(page, 'Broadcasts');
  await expect(page.getByRole('heading', { name: 'Broadcasts', level: 2 })).toBeVisible();
  await page.getByRole('link', { name: 'New broadcast' }).click();
  await expect(page).toHaveURL(/\/app\/broadcasts\/new$/);

  await page.getByRole('button', { name: 'Create draft' }).click();
  await expect(page.getByText('Name is required.')).toBeVisible();

  await page.getByLabel('Broadcast name').fill(`Campaign ${word}`);
  await page.getByRole('radio', { name: /Saved segment/ }).check();
  await page.getByLabel('Segment', { exact: true }).selectOption(segment.id);
  await expect(page.getByLabel('Segment', { exact: true }).locator('option:checked')).toHaveText(/persisted estimate\)$/);
  await page.getByLabel('Internal template').selectOption(template.id);
  await expect(page.getByLabel('Message body')).toHaveValue(`Hello {{1}}, ${word} offers are live.`);
  await page.getByRole('button', { name: 'Create draft' }).click();

  await expect(page).toHaveURL(/\/app\/broadcasts\/[0-9a-f-]{36}$/);
  await expect(toast(page, 'Broadcast created')).toBeVisible();
  await expect(page.getByRole('heading', { name: `Campaign ${word}` })).toBeVisible();
  await expect(page.getByText(`Segment: VIPs ${word}`)).toBeVisible();
  await expect(page.getByText(`Greeting ${word}`).first()).toBeVisible();

  await page.getByRole('button', { name: 'Schedule', exact: true }).click();
  const at = new Date(Date.now() + 3 * 86_400_000);
  const local = `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, '0')}-${String(at.getDate()).padStart(2, '0')}T09:30`;
  await page.getByLabel('Schedule date and time').fill(local);
  await page.getByRole('button', { name: 'Confirm schedule' }).click();
  await expect(toast(page, 'Broadcast scheduled')).toBeVisible();
  await expect(page.getByText('scheduled', { exact: true }).first()).toBeVisible();

  const id = page.url().split('/').pop() ?? '';
  const stored = await read<Wire & { scheduled_at: string; segment_id: string; template_id: string }>(request, `/broadcasts/${id}`);
  expect(stored.status).toBe('scheduled');
  expect(stored.segment_id).toBe(segment.id);
  expect(stored.template_id).toBe(template.id);
  expect(Date.parse(stored.scheduled_at)).toBe(new Date(`${local}:00`).getTime());

  // Duplicating makes a server copy that survives the list reload.
  await page.getByRole('button', { name: 'Duplicate' }).click();
  await expect(page.getByRole('heading', { name: `Copy of Campaign ${word}` })).toBeVisible();
  await page.getByRole('link', { name: 'Broadcasts', exact: true }).first().click();
  await page.getByRole('searchbox', { name: 'Search broadcasts' }).fill(word);
  await expect(rowOf(page, 'Broadcasts table', `Copy of Campaign ${word}`)).toBeVisible();
  await expect(rowOf(page, 'Broadcasts table', word)).toHaveCount(2);
});

test('duplicate and archive a template', async ({ page, request }) => {
  const word = uniqueWord('tpl');
  await arrange<Wire>(request, '/templates', { name: `Pickup ${word}`, body: 'Your order is ready.', category: 'utility' });
  await signIn(page, owner);
  await page.goto(`/app/templates?q=${word}`);
  const original = rowOf(page, 'Templates table', `Pickup ${word}`);
  await expect(original).toHaveCount(1);

  await page.getByRole('button', { name: `Duplicate Pickup ${word}` }).click();
  await expect(toast(page, 'Template duplicated')).toBeVisible();
  await expect(rowOf(page, 'Templates table', `Copy of Pickup ${word}`)).toBeVisible();

  await page.getByRole('button', { name: `Archive Pickup ${word}`, exact: true }).click();
  await expect(toast(page, 'Template archived')).toBeVisible();
  await expect(page.getByRole('button', { name: `Restore Pickup ${word}`, exact: true })).toBeVisible();

  const listed = await read<{ items: (Wire & { is_archived: boolean })[] }>(request, '/templates?include_archived=true');
  const mine = listed.items.filter((t) => t.name.includes(word));
  expect(mine.map((t) => [t.name, t.is_archived]).sort()).toEqual([
    [`Copy of Pickup ${word}`, false],
    [`Pickup ${word}`, true],
  ]);
  // A reload leaves the archived one out, as the server answers.
  await page.reload();
  await expect(rowOf(page, 'Templates table', word)).toHaveCount(1);
});

test('build a segment', async ({ page, request }) => {
  const word = uniqueWord('seg');
  await signIn(page, owner);
  await page.goto('/app/segments');
  await page.getByRole('button', { name: 'New segment' }).first().click();
  const builder = page.getByRole('dialog', { name: 'Create segment' });
  await builder.getByLabel('Segment name').fill(`Loyal ${word}`);
  await builder.getByRole('button', { name: 'Add rule' }).click();
  await builder.getByRole('button', { name: 'Add rule' }).click();
  await builder.getByLabel('Rule 1 value').fill('VIP');
  await builder.getByRole('button', { name: 'Create segment' }).click();
  await expect(builder.getByRole('alert')).toHaveText('Rule 2 needs a value.');
  await builder.getByLabel('Rule 2 field').selectOption('tag');
  await builder.getByLabel('Rule 2 value').fill('Nobody-has-this-tag');
  await builder.getByRole('button', { name: 'Create segment' }).click();
  await expect(builder.getByRole('alert')).toHaveText('No customers match these rules. Adjust them before saving.');
  await builder.getByRole('button', { name: 'Remove rule 2' }).click();
  await builder.getByRole('button', { name: 'Create segment' }).click();
  await expect(builder).toBeHidden();
  await expect(toast(page, 'Segment created')).toBeVisible();

  const row = rowOf(page, 'Segments table', `Loyal ${word}`);
  await expect(row).toBeVisible();
  const stored = await read<{ items: (Wire & { estimated_count: number })[] }>(request, '/segments');
  const mine = stored.items.find((s) => s.name === `Loyal ${word}`);
  expect(mine?.estimated_count).toBeGreaterThan(0);
  await expect(row.getByText((mine?.estimated_count ?? 0).toLocaleString('en-KE'), { exact: true })).toBeVisible();
});

test('dry-run and enable an automation', async ({ page, request }) => {
  const word = uniqueWord('auto');
  const rule = await arrange<Wire>(request, '/automations', {
    name: `Welcome ${word}`,
    trigger_type: 'customer_created',
    actions: [{ type: 'write_audit_event', params: {} }],
  });
  await signIn(page, owner);
  await openFromSidebar(page, 'Automations');
  await page.getByRole('searchbox', { name: 'Search automations' }).fill(word);
  const row = rowOf(page, 'Automation rules table', `Welcome ${word}`);
  await expect(row).toHaveCount(1);
  await expect(page.getByText('1 rule', { exact: true })).toBeVisible();

  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Dry run' }).click();
  const dry = page.getByRole('dialog', { name: `Dry run: Welcome ${word}` });
  await expect(dry.getByText('Yes', { exact: true })).toBeVisible();
  await expect(dry.getByText(/Write the audit event/)).toBeVisible();
  await dry.getByRole('button', { name: 'Close', exact: true }).click();
  const history = await read<{ items: unknown[] }>(request, `/automations/${rule.id}/executions`);
  expect(history.items).toHaveLength(0);

  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Enable' }).click();
  await expect(row.getByText('Enabled')).toBeVisible();

  // The rule now runs when a customer is created (from the job queue, just after the write).
  await arrange(request, '/customers', { display_name: `Customer ${word}`, source: 'manual' });
  await expect
    .poll(async () => (await read<{ items: unknown[] }>(request, `/automations/${rule.id}/executions`)).items.length)
    .toBe(1);
  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'View history' }).click();
  const dialog = page.getByRole('dialog', { name: 'Execution history' });
  await expect(dialog.getByText('Completed').first()).toBeVisible();
  await dialog.getByRole('button', { name: 'Close dialog' }).click();

  // Leave the shared workspace as it was: the rule is disabled again.
  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Disable' }).click();
  await expect(row.getByText('Disabled')).toBeVisible();
});

/** Checks a screen and collects its serious findings, so one run reports every screen. */
async function axeFindings(page: Page, name: string): Promise<string[]> {
  // Rows and panels fade in; contrast is judged once they have settled.
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  const shots = process.env.QUORVIA_SCREENSHOT_DIR;
  if (shots) await page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
  return seriousViolations(page, `${name} `);
}

for (const scheme of ['light', 'dark'] as const) {
  test(`engagement screens pass axe (${scheme})`, async ({ page }) => {
    test.setTimeout(120_000);
    await page.emulateMedia({ colorScheme: scheme });
    const findings: string[] = [];
    const expectNoSeriousViolations = async (p: Page, name: string) => findings.push(...(await axeFindings(p, name)));
    await signIn(page, owner);
    await openFromSidebar(page, 'Broadcasts');
    await expect(page.getByRole('table', { name: 'Broadcasts table' }).getByRole('row').nth(3)).toBeVisible();
    await expectNoSeriousViolations(page, `broadcasts-${scheme}`);

    await page.getByRole('link', { name: 'Loyalty points update' }).click();
    await expect(page.getByRole('definition').filter({ hasText: 'Invalid recipient' })).toBeVisible();
    await expectNoSeriousViolations(page, `broadcast-detail-${scheme}`);

    await page.goto('/app/broadcasts/new');
    await expect(page.getByLabel('Broadcast name')).toBeVisible();
    await expectNoSeriousViolations(page, `composer-${scheme}`);

    await page.goto('/app/templates');
    await expect(page.getByRole('table', { name: 'Templates table' })).toBeVisible();
    await expectNoSeriousViolations(page, `templates-${scheme}`);
    await page.getByRole('button', { name: 'New template' }).first().click();
    await expect(page.getByRole('dialog', { name: 'Create template' })).toBeVisible();
    await expectNoSeriousViolations(page, `template-editor-${scheme}`);
    await page.keyboard.press('Escape');

    await page.goto('/app/segments');
    await expect(page.getByRole('table', { name: 'Segments table' })).toBeVisible();
    await expectNoSeriousViolations(page, `segments-${scheme}`);

    await page.goto('/app/automations');
    await expect(page.getByRole('table', { name: 'Automation rules table' })).toBeVisible();
    await expectNoSeriousViolations(page, `automations-${scheme}`);

    // The smallest window the program allows.
    await page.setViewportSize({ width: 960, height: 600 });
    await page.goto('/app/broadcasts');
    await page.getByRole('link', { name: 'Loyalty points update' }).click();
    await expect(page.getByRole('definition').filter({ hasText: 'Invalid recipient' })).toBeVisible();
    await expectNoSeriousViolations(page, `broadcast-detail-small-${scheme}`);
    expect(findings).toEqual([]);
  });
}
