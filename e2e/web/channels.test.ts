import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { signInAs, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');
const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');
const shots = process.env.QUORVIA_SCREENSHOT_DIR;

function panel(page: Page, name: 'WhatsApp connections' | 'Instagram connections') {
  return page.getByRole('region', { name });
}

function digits(): string {
  return `${Date.now()}${Math.floor(Math.random() * 1000)}`.slice(-15);
}

test('a WhatsApp line is set up by hand, verified, subscribed and gets templates and a Flow', async ({ page }) => {
  const name = uniqueWord('Line ');
  await signInAs(page, owner, '/app/settings/integrations');
  const wa = panel(page, 'WhatsApp connections');
  await expect(wa.getByRole('button', { name: 'Refresh' })).toBeVisible();
  await wa.getByText('Set up WhatsApp manually').click();
  await wa.getByRole('button', { name: 'New connection' }).click();
  await wa.getByLabel('Connection name').fill(name);
  await wa.getByLabel('WABA ID').fill(digits());
  await wa.getByLabel('Phone number ID').fill(digits());
  await wa.getByLabel('Display phone number').fill('+254 711 222 333');
  await wa.getByLabel('Access token').fill('EAAGjourneyToken0123456789');
  await wa.getByRole('button', { name: 'Create connection' }).click();

  const card = wa.getByRole('listitem', { name });
  await expect(card.getByText('Stored server-side')).toBeVisible();
  await expect(card.getByText('Configured')).toBeVisible();
  await expect(wa.getByLabel('Access token')).toHaveValue('');
  await expect(wa.getByLabel('Access token')).toHaveAttribute('placeholder', 'Stored; enter to replace');

  await card.getByRole('button', { name: `Verify ${name}` }).click();
  await expect(card.getByText('Verified', { exact: true })).toBeVisible();
  await card.getByRole('button', { name: `Subscribe ${name} to webhooks` }).click();
  await expect(card.getByText('Active', { exact: true })).toBeVisible();
  await expect(card.getByText('subscribed', { exact: true })).toBeVisible();

  await card.getByRole('button', { name: `Sync templates for ${name}` }).click();
  await expect(card.getByText('3 synced text templates')).toBeVisible();
  await expect(card.getByText('order_update')).toBeVisible();

  await card.getByRole('button', { name: 'Generate encryption keypair' }).click();
  await expect(card.getByText('Keypair generated.')).toBeVisible();
  await card.getByLabel('New Flow name').fill('Delivery survey');
  await card.getByRole('button', { name: 'Create draft' }).click();
  await card.getByRole('button', { name: 'Publish Delivery survey' }).click();
  await expect(card.getByRole('button', { name: 'Deprecate Delivery survey' })).toBeVisible();

  // What was saved is what the server holds, also after a reload.
  await page.reload();
  const reloaded = panel(page, 'WhatsApp connections').getByRole('listitem', { name });
  await expect(reloaded.getByText('Active', { exact: true })).toBeVisible();
  await expect(reloaded.getByText('Published', { exact: true })).toBeVisible();
  if (shots) {
    await page.screenshot({ path: `${shots}/integrations-1440.png`, fullPage: true });
    await page.setViewportSize({ width: 960, height: 600 });
    await page.screenshot({ path: `${shots}/integrations-960.png`, fullPage: true });
  }
});

test('Instagram Login in the browser comes back to the section, and a refusal is reported', async ({ page, context }) => {
  // The login's return opens the app in new pages of this context; the launch plan is not under test there.
  await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
  await signInAs(page, owner, '/app/settings/integrations?tab=channels');
  const ig = panel(page, 'Instagram connections');
  await expect(ig.getByRole('button', { name: 'Refresh' })).toBeVisible();

  const opened = context.waitForEvent('page');
  await ig.getByRole('button', { name: 'Connect Instagram' }).click();
  await expect(ig.getByText('Instagram Login opened in your default browser. Return here after completing it.')).toBeVisible();
  const browser = await opened;
  await browser.getByRole('link', { name: 'Allow' }).click();
  await expect(browser).toHaveURL(/\/app\/settings\/integrations$/);
  const back = panel(browser, 'Instagram connections');
  await expect(back.getByRole('status')).toHaveText('Instagram connected successfully. Review the connection below.');
  const activate = back.getByRole('button', { name: /^Activate Instagram @/ });
  await expect(activate).toHaveCount(1);
  const name = ((await activate.getAttribute('aria-label')) ?? '').replace(/^Activate /, '');
  await activate.click();
  await expect(back.getByRole('listitem', { name }).getByText('Active', { exact: true })).toBeVisible();
  await browser.close();

  const again = context.waitForEvent('page');
  await ig.getByRole('button', { name: 'Connect Instagram' }).click();
  const second = await again;
  await second.getByRole('link', { name: 'Deny' }).click();
  await expect(second).toHaveURL(/\/app\/settings\/integrations$/);
  await expect(panel(second, 'Instagram connections').getByRole('status')).toHaveText('Instagram Login did not complete (provider denied).');
  await second.close();

  // The address keeps other parameters when the login result is removed.
  await page.goto('/app/settings/integrations?tab=channels&instagram_oauth=error&reason=timeout');
  await expect(panel(page, 'Instagram connections').getByRole('status')).toHaveText('Instagram Login did not complete (oauth failed).');
  await expect(page).toHaveURL(/\/app\/settings\/integrations\?tab=channels$/);
});

test('the section is closed to members without the integration permission', async ({ page }) => {
  await signInAs(page, agent, '/app/settings/integrations');
  await expect(page.getByText('Access restricted')).toBeVisible();
  await expect(page.getByRole('region', { name: 'WhatsApp connections' })).toHaveCount(0);
});

for (const scheme of ['light', 'dark'] as const) {
  test(`integrations section has no serious accessibility findings (${scheme})`, async ({ page }) => {
    test.setTimeout(90_000);
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, owner, '/app/settings/integrations');
    await expect(panel(page, 'WhatsApp connections').getByRole('button', { name: 'Refresh' })).toBeVisible();
    await page.getByText('Other provider status').click();
    await page.getByText('Set up WhatsApp manually').click();
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity));
    if (shots) await page.screenshot({ path: `${shots}/integrations-${scheme}.png`, fullPage: true });
    expect(await seriousViolations(page)).toEqual([]);
  });
}
