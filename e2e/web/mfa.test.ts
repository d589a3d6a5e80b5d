import { readFileSync } from 'node:fs';
import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { Secret, TOTP } from 'otpauth';
import { apiOrigin, type Account } from './accounts';
import { fillSignIn, openSignIn } from './helpers';

type PoolWorkspace = { name: string; slug: string; mfa_required_roles: string[]; members: Omit<Account, 'slug' | 'workspace' | 'mfaRequired'>[] };

// A workspace of these journeys only (see globalSetup) whose administrators must use MFA.
const pool = (JSON.parse(readFileSync(new URL('./data/mfa-journeys.json', import.meta.url), 'utf8')) as { workspaces: PoolWorkspace[] }).workspaces[0]!;

function codeFor(secret: string, offsetSteps = 0): string {
  const totp = new TOTP({ secret: Secret.fromBase32(secret.replace(/\s+/g, '')), digits: 6, period: 30, algorithm: 'SHA1' });
  return totp.generate({ timestamp: Date.now() + offsetSteps * 30_000 });
}

async function login(request: APIRequestContext, account: Pick<Account, 'email' | 'password' | 'slug'>) {
  const answer = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: account.email, password: account.password, organization_slug: account.slug, remember_me: false },
  });
  expect(answer.ok(), await answer.text()).toBe(true);
  return (await answer.json()) as { access_token?: string; mfa_enrollment_required?: boolean };
}

/** An administrator of the pool that has not enrolled yet, so a retry starts clean. */
async function unenrolledAdministrator(request: APIRequestContext) {
  for (const member of pool.members.filter((m) => pool.mfa_required_roles.includes(m.role))) {
    const account = { ...member, slug: pool.slug };
    if ((await login(request, account)).mfa_enrollment_required) return account;
  }
  throw new Error(`Every administrator of ${pool.slug} has enrolled; add members to e2e/web/data/mfa-journeys.json`);
}

/** A new workspace whose owner turned MFA on by self-service; answers the owner and the secret. */
async function workspaceWithMfaOwner(request: APIRequestContext) {
  const id = `${Date.now().toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`;
  const owner = { email: `owner-${id}@mfa.example`, password: 'Second-Factor-2026', slug: `mfa-${id}` };
  const registered = await request.post(`${apiOrigin()}/api/v1/auth/register`, {
    data: { organization_name: `MFA ${id}`, organization_slug: owner.slug, first_name: 'Neema', last_name: 'Chebet', email: owner.email, password: owner.password },
  });
  expect(registered.ok(), await registered.text()).toBe(true);
  const headers = { Authorization: `Bearer ${((await registered.json()) as { access_token: string }).access_token}` };
  const enroll = await request.post(`${apiOrigin()}/api/v1/auth/mfa/enroll`, { headers });
  expect(enroll.ok(), await enroll.text()).toBe(true);
  const { secret } = (await enroll.json()) as { secret: string };
  const verify = await request.post(`${apiOrigin()}/api/v1/auth/mfa/verify`, { headers, data: { code: codeFor(secret) } });
  expect(verify.ok(), await verify.text()).toBe(true);
  return { owner, secret };
}

async function submitSignIn(page: Page) {
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

test('enrolment with a computed code, then a later sign-in with the code step', async ({ page, request }) => {
  // Several sign-ins with Argon2 checks; on a busy two-core machine that can pass 30 s.
  test.setTimeout(90_000);
  const admin = await unenrolledAdministrator(request);

  await openSignIn(page);
  await fillSignIn(page, admin);
  await submitSignIn(page);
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

  await fillSignIn(page, admin);
  await submitSignIn(page);
  await expect(page.getByRole('dialog', { name: 'Verify your identity' })).toBeVisible();
  await page.getByRole('button', { name: 'Cancel and sign in again' }).click();
  await expect(page.getByRole('dialog', { name: 'Sign in to your workspace' })).toBeVisible();
  await expect(page.getByLabel('Work email')).toHaveValue(admin.email);

  await page.getByLabel('Password').fill(admin.password);
  await submitSignIn(page);
  // The code of the next period: the enrolment already spent this period's code.
  await page.getByLabel('Authentication code').fill(codeFor(secret, 1));
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await expect(page).toHaveURL(/\/app\/dashboard$/);
});

test('a code answer that arrives after "Cancel and sign in again" does not sign in', async ({ page, request }) => {
  test.setTimeout(90_000);
  const { owner, secret } = await workspaceWithMfaOwner(request);

  // Holds the code check until the step has been cancelled.
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  let held!: () => void;
  const arrived = new Promise<void>((resolve) => (held = resolve));
  await page.route('**/api/v1/auth/mfa/login-verify', async (route) => {
    held();
    await released;
    await route.continue();
  });
  const verified = page.waitForResponse('**/api/v1/auth/mfa/login-verify');
  // The client reads the signed-in account after an accepted code.
  const readBack = page.waitForResponse('**/api/v1/auth/me');

  await openSignIn(page);
  await fillSignIn(page, owner);
  await submitSignIn(page);
  await expect(page.getByRole('dialog', { name: 'Verify your identity' })).toBeVisible();
  // The code of the next period: registering spent this period's code.
  await page.getByLabel('Authentication code').fill(codeFor(secret, 1));
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await arrived;
  await page.getByRole('button', { name: 'Cancel and sign in again' }).click();
  await expect(page.getByRole('dialog', { name: 'Sign in to your workspace' })).toBeVisible();
  release();
  expect((await verified).ok()).toBe(true);
  await readBack;

  // The server accepted the code, but the cancelled step's answer is dropped: still signed out,
  // and the next sign-in asks for a code again.
  await page.getByLabel('Password').fill(owner.password);
  await expect(page.getByRole('dialog', { name: 'Sign in to your workspace' })).toBeVisible();
  await expect(page).toHaveURL(/\/login$/);
  await page.unroute('**/api/v1/auth/mfa/login-verify');
  await submitSignIn(page);
  await expect(page.getByRole('dialog', { name: 'Verify your identity' })).toBeVisible();
  await expect(page).toHaveURL(/\/login$/);
});
