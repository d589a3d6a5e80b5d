import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { accountFor, apiOrigin, type Account } from './accounts';
import { apiToken, markLaunchPlanShown, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

// Several Argon2 sign-ins per journey on a busy two-core machine.
test.describe.configure({ timeout: 120_000 });

const REASON = 'Pilot workspace asked to hold this capability.';
const demoOperator = accountFor((a) => a.slug === 'quorvia-platform');

type Person = { email: string; password: string; slug: string; token: string };

/** A new workspace with its owner, made for one journey. */
async function newWorkspace(request: APIRequestContext, prefix: string): Promise<Person> {
  const word = uniqueWord(prefix).toLowerCase();
  const person = { email: `${word}@controls.example`, password: 'Controls-Journey-2026', slug: word };
  const answer = await request.post(`${apiOrigin()}/api/v1/auth/register`, {
    data: { organization_name: `${prefix} ${word}`, organization_slug: word, first_name: prefix, last_name: 'Owner', email: person.email, password: person.password },
  });
  expect(answer.ok(), await answer.text()).toBe(true);
  return { ...person, token: ((await answer.json()) as { access_token: string }).access_token };
}

async function workspaceId(person: Person, request: APIRequestContext): Promise<string> {
  const me = await request.get(`${apiOrigin()}/api/v1/auth/me`, { headers: { Authorization: `Bearer ${person.token}` } });
  return ((await me.json()) as { organization_id: string }).organization_id;
}

/** Signs in on the page's own context through the API, then opens `path`. */
async function openAs(page: Page, who: Pick<Account, 'email' | 'password' | 'slug'>, path: string) {
  await markLaunchPlanShown(page);
  const login = await page.context().request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: who.email, password: who.password, organization_slug: who.slug, remember_me: false },
  });
  expect(login.ok(), await login.text()).toBe(true);
  await page.goto(path);
}

async function openConsole(page: Page, path: string) {
  await openAs(page, demoOperator, path);
  await expect(page.getByRole('navigation', { name: 'Platform administration navigation' })).toBeVisible();
}

async function giveReason(page: Page, title: string, confirm: string) {
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.getByLabel('Reason for this action').fill(REASON);
  await dialog.getByRole('button', { name: confirm }).click();
  await expect(dialog).toBeHidden();
}

test('turning the automation flag off for one workspace changes that workspace’s screen', async ({ page, browser, request }) => {
  const owner = await newWorkspace(request, 'Flagged');
  const id = await workspaceId(owner, request);

  const member = await browser.newPage();
  await openAs(member, owner, '/app/automations');
  await expect(member.getByRole('heading', { name: 'Automations', level: 1 })).toBeVisible();
  await expect(member.getByText('Automation execution is paused platform-wide.')).toHaveCount(0);

  await openConsole(page, '/platform-admin/feature-flags');
  await page.getByRole('searchbox', { name: 'Search by name or key' }).fill('new_automation_runs');
  await page.getByRole('row').filter({ hasText: 'new_automation_runs' }).getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Open' }).click();
  const drawer = page.getByRole('dialog', { name: 'Automation execution' });
  await drawer.getByLabel('Target type').selectOption('workspace');
  await drawer.getByLabel('Target id').fill(` ${id} `);
  await drawer.getByLabel('Override value').selectOption('disabled');
  await drawer.getByLabel('Reason for this override').fill(REASON);
  await drawer.getByRole('button', { name: 'Add target' }).click();
  await expect(page.getByText('Target override added.')).toBeVisible();
  const targetRow = drawer.getByRole('listitem').filter({ hasText: 'Flagged' });
  await expect(targetRow.getByText('Disabled')).toBeVisible();

  await member.reload();
  await expect(member.getByText('Automation execution is paused platform-wide.')).toBeVisible();

  await targetRow.getByRole('button', { name: 'Remove' }).click();
  await giveReason(page, 'Remove target override', 'Remove override');
  await expect(page.getByText('Target override removed.')).toBeVisible();
  await expect(drawer.getByRole('listitem').filter({ hasText: 'Flagged' })).toHaveCount(0);
  await member.reload();
  await expect(member.getByRole('heading', { name: 'Automations', level: 1 })).toBeVisible();
  await expect(member.getByText('Automation execution is paused platform-wide.')).toHaveCount(0);
  await member.close();
});

test('an operator freezes a workspace capability and unfreezes it', async ({ page, request }) => {
  const owner = await newWorkspace(request, 'Frozen');
  const id = await workspaceId(owner, request);
  await openConsole(page, `/platform-admin/workspaces/${id}`);
  const panel = page.getByRole('region', { name: 'Operational freeze' });
  const row = panel.getByRole('listitem').filter({ hasText: 'Broadcast dispatch' });
  await expect(row.getByText('Running normally')).toBeVisible();
  await row.getByRole('button', { name: 'Freeze broadcast dispatch' }).click();
  await giveReason(page, 'Freeze broadcast dispatch', 'Freeze');
  await expect(row.getByText('Frozen')).toBeVisible();

  // Freezing twice is refused by the server with its own message.
  const operator = await apiToken(request, demoOperator);
  const flags = (await (await request.get(`${apiOrigin()}/api/v1/platform-admin/feature-flags`, { headers: { Authorization: `Bearer ${operator}` } })).json()) as {
    items: { id: string; key: string }[];
  };
  const flag = flags.items.find((f) => f.key === 'outbound_broadcasts')!;
  const again = await request.post(`${apiOrigin()}/api/v1/platform-admin/feature-flags/${flag.id}/targets`, {
    headers: { Authorization: `Bearer ${operator}` },
    data: { target_type: 'workspace', target_id: id, enabled: false, reason: REASON },
  });
  expect(again.status()).toBe(409);
  expect(await again.text()).toContain('This workspace is already frozen for this capability.');

  await row.getByRole('button', { name: 'Unfreeze broadcast dispatch' }).click();
  await giveReason(page, 'Unfreeze broadcast dispatch', 'Unfreeze');
  await expect(row.getByText('Running normally')).toBeVisible();
});

for (const scheme of ['light', 'dark'] as const) {
  test(`platform control sections pass axe (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await openConsole(page, '/platform-admin/feature-flags');
    const sections: [string, string][] = [
      ['feature-flags', 'Quorvia feature flags'],
      ['broadcast-safety', 'Quorvia platform broadcasts'],
      ['ai-control-plane', 'Quorvia platform AI provider configurations'],
    ];
    for (const [section, caption] of sections) {
      await page.goto(`/platform-admin/${section}`);
      await expect(page.getByRole('table', { name: caption }).getByRole('row').nth(1)).toBeVisible();
      expect(await seriousViolations(page), `${section} ${scheme}`).toEqual([]);
    }
  });
}
