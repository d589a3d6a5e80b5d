import { expect, test, type Page } from '@playwright/test';
import { adminOwner, newMember, ownerToken, roleId, signInThroughForm } from './adminHelpers';
import { apiOrigin } from './accounts';
import { signInAs, toast, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

test.describe.configure({ timeout: 120_000 });

const shots = process.env.QUORVIA_SCREENSHOT_DIR;

async function expectNoSeriousViolations(page: Page, name: string) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity));
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
  expect(await seriousViolations(page, `${name} `)).toEqual([]);
}

test('appearance saved in settings is applied after signing in again', async ({ page, request }) => {
  const token = await ownerToken(request);
  const member = await newMember(request, token, await roleId(request, token, (r) => r.role_type === 'administrator'));
  await signInThroughForm(page, member);
  await expect(page).toHaveURL(/\/app\/dashboard/);
  await page.goto('/app/settings/appearance');
  await page.getByLabel('Appearance', { exact: true }).selectOption('dark');
  await page.getByLabel('Text size').selectOption('large');
  await page.getByRole('button', { name: 'Save preferences' }).click();
  await expect(toast(page, 'Preferences saved')).toBeVisible();
  await expect(page.locator('html')).toHaveAttribute('data-font-size', 'large');

  await page.context().clearCookies();
  await page.evaluate(() => window.localStorage.clear());
  await signInThroughForm(page, member);
  await expect(page).toHaveURL(/\/app\/dashboard/);
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect(page.locator('html')).toHaveAttribute('data-font-size', 'large');
});

test('leaving the organization form with unsaved edits asks first', async ({ page }) => {
  await signInAs(page, adminOwner, '/app/settings/general');
  await expect(page).toHaveURL(/\/app\/settings\/profile$/);
  await page.getByLabel('Support phone').fill('+254 700 111 222');
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Business hours' }).click();
  const dialog = page.getByRole('dialog', { name: 'Unsaved changes' });
  await dialog.getByRole('button', { name: 'Stay on this page' }).click();
  await expect(page.getByLabel('Support phone')).toHaveValue('+254 700 111 222');
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Business hours' }).click();
  await dialog.getByRole('button', { name: 'Discard changes' }).click();
  await expect(page).toHaveURL(/\/app\/settings\/business-hours$/);
});

test('billing: the setup-fee checkout opens outside the app and its payment shows after a refresh', async ({ page, request }) => {
  // A workspace of its own, so the fee is due whatever earlier runs paid.
  const slug = uniqueWord('shop');
  const owner = { email: `owner@${slug}.example`, password: 'Journey-Owner-2026', first_name: 'Akinyi', last_name: 'Were', role: 'owner', slug, workspace: slug, mfaRequired: false };
  const registered = await request.post(`${apiOrigin()}/api/v1/auth/register`, {
    data: { organization_name: `Shop ${slug}`, organization_slug: slug, first_name: owner.first_name, last_name: owner.last_name, email: owner.email, password: owner.password },
  });
  expect(registered.ok(), await registered.text()).toBe(true);
  await signInAs(page, owner, '/app/settings/billing');
  await expect(page.getByText('Outstanding', { exact: true })).toBeVisible();
  const [checkout] = await Promise.all([page.waitForEvent('popup'), page.getByRole('button', { name: 'Pay setup fee (KES 5,000.00)' }).click()]);
  await expect(checkout.getByRole('heading', { name: 'Checkout' })).toBeVisible();
  await checkout.getByRole('button', { name: 'Pay' }).click();
  await expect(checkout.getByRole('heading', { name: 'Payment received' })).toBeVisible();
  await checkout.close();
  await page.getByRole('button', { name: 'Refresh' }).click();
  await expect(page.getByText('Paid', { exact: true })).toBeVisible();
  await expect(page.getByText('Grace period', { exact: true })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Start monthly subscription' })).toBeVisible();
});

const SECTIONS = ['overview', 'profile', 'localization', 'business-hours', 'customers', 'inbox', 'commerce', 'tasks-tickets', 'notifications', 'appearance', 'team', 'integrations', 'automations-ai', 'billing', 'security', 'data', 'system'];

for (const scheme of ['light', 'dark'] as const) {
  test(`every settings section passes axe (${scheme})`, async ({ page }) => {
    // Nineteen screens, each loaded afresh and scanned: well past the default on a busy machine.
    test.setTimeout(300_000);
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, adminOwner, '/app/settings/overview');
    for (const section of SECTIONS) {
      await page.goto(`/app/settings/${section}`);
      await expect(page.getByRole('heading', { name: 'Settings', exact: true, level: 2 })).toBeVisible();
      await expect(page.locator('.screen-loading')).toHaveCount(0);
      await expectNoSeriousViolations(page, `settings-${section}-${scheme}`);
    }
    for (const path of ['/app/team', '/app/roles']) {
      await page.goto(path);
      await expect(page.getByRole('table')).toBeVisible();
      await expectNoSeriousViolations(page, `${path.slice(5)}-${scheme}`);
    }
  });
}
