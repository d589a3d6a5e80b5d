import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { openSignIn, signInAs } from './helpers';
import { seriousViolations } from './axe';

// axe needs time on a busy machine.
test.describe.configure({ timeout: 90_000 });

// Screenshots for a visual check, kept outside the repository.
const shots = process.env.QUORVIA_SCREENSHOT_DIR;

/** Entry animations fade colours in; axe would measure contrast half-way. Endless ones are part of the page. */
async function animationsFinished(page: Page) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
  );
}

async function expectNoSeriousViolations(page: Page, name: string) {
  await animationsFinished(page);
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
  expect(await seriousViolations(page)).toEqual([]);
}

test('welcome screen', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('heading', { name: 'Quorvia', exact: true })).toBeVisible();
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
  await expect(page.getByLabel('Workspace URL')).toHaveValue('coastal-kitchens');
  await expectNoSeriousViolations(page, 'wizard');
});

for (const scheme of ['light', 'dark'] as const) {
  test(`workspace frame (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner'));
    await expectNoSeriousViolations(page, `frame-${scheme}`);
  });
}

test('MFA enrolment step', async ({ page }) => {
  // Answers are faked here so the check never touches the shared demo account's enrolment.
  await page.route('**/api/v1/auth/login', (route) =>
    route.fulfill({ json: { mfa_required: true, mfa_session_token: 'mfa-token', mfa_enrollment_required: true } }),
  );
  await page.route('**/api/v1/auth/mfa/login-enroll', (route) =>
    route.fulfill({
      json: {
        secret: 'JBSWY3DPEHPK3PXP',
        provisioning_uri: 'otpauth://totp/Quorvia:owner%40shop.example?secret=JBSWY3DPEHPK3PXP&issuer=Quorvia',
      },
    }),
  );
  await openSignIn(page);
  await page.getByLabel('Work email').fill('owner@shop.example');
  await page.getByLabel('Password').fill('anything');
  await page.getByLabel('Workspace URL').fill('shop');
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page.getByRole('img', { name: 'Scan this QR code with your authenticator app' })).toBeVisible();
  await expect(page.getByLabel('Setup key (manual entry)')).toHaveValue('JBSWY3DPEHPK3PXP');
  await expectNoSeriousViolations(page, 'mfa-enrol');
});

for (const scheme of ['light', 'dark'] as const) {
  test(`frame with the notifications panel and a collapsed sidebar (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, accountFor((a) => a.slug === 'savanna-goods' && a.role === 'viewer'));
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    await page.getByRole('button', { name: 'Notifications', exact: true }).click();
    await expect(page.getByRole('complementary', { name: 'Notifications' })).toBeVisible();
    await expectNoSeriousViolations(page, `frame-panel-${scheme}`);
  });
}
