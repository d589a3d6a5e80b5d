import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { openSignIn, signIn } from './helpers';

// Screenshots for a visual check, kept outside the repository.
const shots = process.env.QUORVIA_SCREENSHOT_DIR;

async function expectNoSeriousViolations(page: Page, name: string) {
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
  const { violations } = await new AxeBuilder({ page }).analyze();
  const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}

test('welcome screen', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('heading', { name: 'Quorvia', exact: true })).toBeVisible();
  await page.waitForTimeout(1000);
  await expectNoSeriousViolations(page, 'welcome');
});

test('sign-in dialog', async ({ page }) => {
  await openSignIn(page);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expectNoSeriousViolations(page, 'signin');
});

test('registration wizard', async ({ page }) => {
  await page.goto('/register');
  await page.getByLabel('Organization name').fill('Coastal Kitchens');
  await page.waitForTimeout(300);
  await expectNoSeriousViolations(page, 'wizard');
});

for (const scheme of ['light', 'dark'] as const) {
  test(`workspace frame (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await signIn(page, accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner'));
    await page.waitForTimeout(300);
    await expectNoSeriousViolations(page, `frame-${scheme}`);
  });
}
