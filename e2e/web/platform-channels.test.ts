import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { accountFor, apiOrigin, type Account } from './accounts';
import { markLaunchPlanShown, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

// Argon2 sign-ins on a busy two-core machine.
test.describe.configure({ timeout: 120_000 });

const demoOperator = accountFor((a) => a.slug === 'quorvia-platform');

/** A new workspace whose WhatsApp line was refused by the provider on verification. */
async function brokenLine(request: APIRequestContext) {
  const word = uniqueWord('Chan').toLowerCase();
  const registered = await request.post(`${apiOrigin()}/api/v1/auth/register`, {
    data: { organization_name: `Channels ${word}`, organization_slug: word, first_name: 'Chan', last_name: 'Owner', email: `${word}@channels.example`, password: 'Channels-Journey-2026' },
  });
  expect(registered.ok(), await registered.text()).toBe(true);
  const headers = { Authorization: `Bearer ${((await registered.json()) as { access_token: string }).access_token}` };
  const base = `${apiOrigin()}/api/v1/whatsapp/connections`;
  const created = await request.post(base, { headers, data: { display_name: `Line ${word}`, environment: 'test' } });
  expect(created.ok(), await created.text()).toBe(true);
  const path = `${base}/${((await created.json()) as { id: string }).id}`;
  const steps: [string, object][] = [
    ['PATCH', { display_name: `Line ${word}`, waba_id: '104857600999001', phone_number_id: '109876543299001', phone_number: '+254 711 999 001' }],
    ['token', { access_token: 'expired-token-for-the-journey' }],
    ['verify', {}],
  ];
  for (const [step, data] of steps) {
    const answer = step === 'PATCH' ? await request.patch(path, { headers, data }) : await request.post(`${path}/${step}`, { headers, data });
    expect(answer.ok(), await answer.text()).toBe(true);
  }
  return { word, name: `Line ${word}` };
}

async function openConsole(page: Page, who: Pick<Account, 'email' | 'password' | 'slug'>) {
  await markLaunchPlanShown(page);
  const login = await page.context().request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: who.email, password: who.password, organization_slug: who.slug, remember_me: false },
  });
  expect(login.ok(), await login.text()).toBe(true);
  await page.goto('/platform-admin/channels');
  await expect(page.getByRole('heading', { name: 'Channels', level: 2 })).toBeVisible();
}

test('an operator finds a failing connection, its provider errors and the failed webhook event', async ({ page, request }) => {
  const line = await brokenLine(request);
  await openConsole(page, demoOperator);

  const table = page.getByRole('table', { name: 'Quorvia platform communication channels' });
  await page.getByRole('searchbox', { name: 'Search workspace, display name, or identifier' }).fill(line.word);
  await page.getByLabel('Filter by connection status').selectOption('error');
  await page.getByRole('group', { name: 'Filter by channel' }).getByRole('button', { name: 'WhatsApp' }).click();
  const row = table.getByRole('row').filter({ hasText: line.name });
  await expect(row).toHaveCount(1);
  await expect(row.getByText('1 failed attempts')).toBeVisible();
  await expect(row.getByText('+254 711 999 001')).toBeVisible();
  await page.getByRole('group', { name: 'Filter by channel' }).getByRole('button', { name: 'Instagram' }).click();
  await expect(page.getByText('No connections found')).toBeVisible();
  await page.getByRole('group', { name: 'Filter by channel' }).getByRole('button', { name: 'All channels' }).click();

  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'View details' }).click();
  const dialog = page.getByRole('dialog', { name: line.name });
  await expect(dialog.getByText('Last error: 190 - Invalid OAuth access token.')).toBeVisible();
  await expect(dialog.getByText('104857600999001')).toBeVisible();
  await expect(dialog.getByRole('region', { name: 'Recent provider errors' }).getByText(/: 190 - Invalid OAuth access token\.$/)).toBeVisible();
  await dialog.getByRole('button', { name: 'Close' }).click();
  await expect(dialog).toBeHidden();

  await page.getByRole('group', { name: 'Select channels view' }).getByRole('button', { name: 'Webhook Events' }).click();
  await expect(page.getByRole('button', { name: 'Refresh' })).toBeDisabled();
  await page.getByRole('searchbox', { name: 'Search wamid, sender ID, workspace' }).fill(line.word);
  await page.getByLabel('Filter by event status').selectOption('failed');
  const event = page.getByRole('table', { name: 'Quorvia platform webhook events' }).getByRole('row').filter({ hasText: 'account_verification' });
  await expect(event).toHaveCount(1);
  await expect(event.getByText('Invalid OAuth access token.')).toBeVisible();
  await expect(event.getByText('failed', { exact: true })).toBeVisible();
});

for (const scheme of ['light', 'dark'] as const) {
  test(`the channels section passes axe (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await openConsole(page, demoOperator);
    const views: [string, string][] = [
      ['Connections', 'Quorvia platform communication channels'],
      ['WhatsApp Templates', 'Quorvia platform WhatsApp templates'],
      ['Webhook Events', 'Quorvia platform webhook events'],
    ];
    for (const [view, caption] of views) {
      await page.getByRole('group', { name: 'Select channels view' }).getByRole('button', { name: view }).click();
      await expect(page.getByRole('table', { name: caption }).getByRole('row').nth(1)).toBeVisible();
      expect(await seriousViolations(page), `${view} ${scheme}`).toEqual([]);
      await page.screenshot({ path: `/tmp/cs/channels-${view.replace(/ /g, '-')}-${scheme}.png` });
    }
  });
}
