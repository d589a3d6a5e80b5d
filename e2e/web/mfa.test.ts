import { expect, test } from '@playwright/test';
import { Secret, TOTP } from 'otpauth';
import { accountFor } from './accounts';
import { fillSignIn, openSignIn } from './helpers';

function codeFor(secret: string, offsetSteps = 0): string {
  const totp = new TOTP({ secret: Secret.fromBase32(secret.replace(/\s+/g, '')), digits: 6, period: 30, algorithm: 'SHA1' });
  return totp.generate({ timestamp: Date.now() + offsetSteps * 30_000 });
}

test('enrolment with a computed code, then a later sign-in with the code step', async ({ page }) => {
  // Two full sign-ins with Argon2 checks; on a busy two-core machine that can pass 30 s.
  test.setTimeout(90_000);
  const owner = accountFor((a) => a.mfaRequired);

  await openSignIn(page);
  await fillSignIn(page, owner);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page.getByRole('dialog', { name: 'Secure your account' })).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Set up an authenticator app' })).toBeVisible();
  await expect(page.getByRole('img', { name: 'Scan this QR code with your authenticator app' })).toBeVisible();
  const secret = await page.getByLabel('Setup key (manual entry)').inputValue();
  expect(secret).toMatch(/^[A-Z2-7= ]+$/);

  const codeField = page.getByLabel('Enter the 6-digit code from your app');
  await codeField.pressSequentially('12a-34');
  await expect(codeField).toHaveValue('1234');
  await codeField.fill('000000');
  await page.getByRole('button', { name: 'Complete setup' }).click();
  await expect(page.getByRole('alert')).toHaveText('Invalid authentication code. Please try again.');

  await codeField.fill(codeFor(secret));
  await page.getByRole('button', { name: 'Complete setup' }).click();
  await expect(page).toHaveURL(/\/app\/dashboard$/);

  await page.getByRole('button', { name: /^User menu for/ }).click();
  await page.getByRole('menuitem', { name: 'Log out' }).click();
  await expect(page).toHaveURL(/\/login$/);

  await fillSignIn(page, owner);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page.getByRole('dialog', { name: 'Verify your identity' })).toBeVisible();
  await page.getByRole('button', { name: 'Cancel and sign in again' }).click();
  await expect(page.getByLabel('Work email')).toHaveValue(owner.email);

  await page.getByLabel('Password').fill(owner.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  // The code of the next period: the enrolment already spent this period's code.
  await page.getByLabel('Authentication code').fill(codeFor(secret, 1));
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await expect(page).toHaveURL(/\/app\/dashboard$/);
});
