import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { Secret, TOTP } from 'otpauth';
import { accountFor, apiOrigin } from './accounts';
import { apiToken, openFromSidebar, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

// Several Argon2 sign-ins per journey on a busy two-core machine.
test.describe.configure({ timeout: 120_000 });

const REASON = 'Customer asked for help with their billing.';
const demoOperator = accountFor((a) => a.slug === 'quorvia-platform');

function codeFor(secret: string, offsetSteps = 0): string {
  const totp = new TOTP({ secret: Secret.fromBase32(secret), digits: 6, period: 30, algorithm: 'SHA1' });
  return totp.generate({ timestamp: Date.now() + offsetSteps * 30_000 });
}

async function call<T>(request: APIRequestContext, token: string, method: string, path: string, data?: object): Promise<T> {
  const answer = await request.fetch(`${apiOrigin()}/api/v1${path}`, { method, headers: { Authorization: `Bearer ${token}` }, ...(data ? { data } : {}) });
  expect(answer.ok(), `${method} ${path}: ${answer.status()} ${await answer.text()}`).toBe(true);
  return (answer.status() === 204 ? undefined : await answer.json()) as T;
}

type Person = { email: string; password: string; slug: string; name: string; token: string };

/** A new workspace with its owner, made for one journey. */
async function newWorkspace(request: APIRequestContext, prefix: string): Promise<Person> {
  const word = uniqueWord(prefix).toLowerCase();
  const person = { email: `${word}@platform.example`, password: 'Platform-Journey-2026', slug: word, name: `${prefix} Owner` };
  const answer = await request.post(`${apiOrigin()}/api/v1/auth/register`, {
    data: { organization_name: `${prefix} ${word}`, organization_slug: word, first_name: prefix, last_name: 'Owner', email: person.email, password: person.password },
  });
  expect(answer.ok(), await answer.text()).toBe(true);
  return { ...person, token: ((await answer.json()) as { access_token: string }).access_token };
}

async function userId(request: APIRequestContext, operatorToken: string, email: string): Promise<string> {
  const found = await call<{ items: { id: string }[] }>(request, operatorToken, 'GET', `/platform-admin/users?search=${encodeURIComponent(email)}`);
  return found.items[0]!.id;
}

/**
 * An operator of this journey alone: a new account given platform access by the demo operator,
 * with two-factor authentication turned on (its secret is what the identity check needs).
 */
async function newOperator(request: APIRequestContext) {
  const person = await newWorkspace(request, 'Operator');
  const demo = await apiToken(request, demoOperator);
  await call(request, demo, 'PATCH', `/platform-admin/users/${await userId(request, demo, person.email)}`, { is_superuser: true, reason: REASON });
  const { secret } = await call<{ secret: string }>(request, person.token, 'POST', '/auth/mfa/enroll');
  const { recovery_codes } = await call<{ recovery_codes: string[] }>(request, person.token, 'POST', '/auth/mfa/verify', { code: codeFor(secret) });
  return { ...person, secret, recoveryCodes: recovery_codes };
}

/** Signs the operator in on the page's context (a recovery code keeps the next TOTP step free). */
async function openConsole(page: Page, operator: Awaited<ReturnType<typeof newOperator>>, path: string) {
  const request = page.context().request;
  const login = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: operator.email, password: operator.password, organization_slug: operator.slug, remember_me: false },
  });
  const { mfa_session_token } = (await login.json()) as { mfa_session_token: string };
  const verified = await request.post(`${apiOrigin()}/api/v1/auth/mfa/login-verify`, { data: { mfa_session_token, code: operator.recoveryCodes[0] } });
  expect(verified.ok(), await verified.text()).toBe(true);
  await page.goto(path);
  await expect(page.getByRole('navigation', { name: 'Platform administration navigation' })).toBeVisible();
}

async function passIdentityCheck(page: Page, name: string, operator: { password: string; secret: string }) {
  const dialog = page.getByRole('dialog', { name });
  await dialog.getByLabel('Your password').fill(operator.password);
  await dialog.getByLabel('Authentication code').fill(codeFor(operator.secret, 1));
  await dialog.getByRole('button', { name: 'Verify and continue' }).click();
}

async function rowAction(page: Page, rowText: string, label: string) {
  await page.getByRole('row').filter({ hasText: rowText }).getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: label }).click();
}

async function giveReason(page: Page, title: string, confirm: string) {
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.getByLabel('Reason for this action').fill('too short');
  await expect(dialog.getByRole('button', { name: confirm })).toBeDisabled();
  await dialog.getByLabel('Reason for this action').fill(REASON);
  await dialog.getByRole('button', { name: confirm }).click();
}

/** Searches and waits for the filtered answer (the header row and one row), not the list before it. */
async function searchTable(page: Page, field: string, text: string) {
  await page.getByRole('searchbox', { name: field }).fill(text);
  await expect(page.getByRole('table').getByRole('row')).toHaveCount(2);
  await expect(page.getByRole('row').filter({ hasText: text })).toHaveCount(1);
}

async function findWorkspace(page: Page, slug: string) {
  await searchTable(page, 'Search workspace name or URL', slug);
}

test('an operator suspends a workspace with a reason and restores it', async ({ page, request }) => {
  const operator = await newOperator(request);
  const target = await newWorkspace(request, 'Suspended');
  await openConsole(page, operator, '/platform-admin/workspaces');
  await expect(page.getByRole('heading', { name: 'Workspaces', level: 1 })).toBeVisible();
  await findWorkspace(page, target.slug);

  await rowAction(page, target.slug, 'Suspend workspace');
  await giveReason(page, 'Suspend workspace', 'Apply change');
  await expect(page.getByText('Platform control updated and audited.')).toBeVisible();
  const row = page.getByRole('row').filter({ hasText: target.slug });
  await expect(row.getByText('Suspended', { exact: true })).toBeVisible();
  const refused = await request.get(`${apiOrigin()}/api/v1/auth/me`, { headers: { Authorization: `Bearer ${target.token}` } });
  expect(refused.status()).toBe(401);

  await rowAction(page, target.slug, 'Activate workspace');
  await giveReason(page, 'Activate workspace', 'Apply change');
  await expect(row.getByText('Active', { exact: true })).toBeVisible();
  const back = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: target.email, password: target.password, organization_slug: target.slug, remember_me: false },
  });
  expect(back.ok()).toBe(true);

  // Both changes are on the workspace's timeline with the reason.
  await rowAction(page, target.slug, 'View diagnostics');
  await expect(page.getByRole('heading', { name: 'Workspace diagnostics', level: 1 })).toBeVisible();
  const timeline = page.getByRole('region', { name: 'Workspace timeline' });
  await expect(timeline.getByText('platform.workspace.suspended')).toBeVisible();
  await expect(timeline.getByText(`${REASON} · ${operator.email}`).first()).toBeVisible();
});

test('a read-only support session: banner, a refused write, and the way back', async ({ page, request }) => {
  const operator = await newOperator(request);
  const target = await newWorkspace(request, 'Observed');
  await openConsole(page, operator, '/platform-admin/workspaces');
  await findWorkspace(page, target.slug);

  await rowAction(page, target.slug, 'Start read-only support session');
  await giveReason(page, 'Start read-only support session', 'Continue to identity check');
  await passIdentityCheck(page, 'Confirm read-only support access', operator);

  await expect(page).toHaveURL(/\/app\/dashboard$/);
  const banner = page.getByRole('alert').filter({ hasText: 'Support session: read-only' });
  await expect(banner).toContainText(`as Observed Owner. Started by Operator Owner (${operator.email})`);

  // Inside the app, not by address: the support context lives in memory only.
  await openFromSidebar(page, 'Customers');
  await expect(banner).toBeVisible();
  // The toolbar's button; an empty list offers a second one in its table.
  await page.getByRole('button', { name: 'Create customer' }).first().click();
  const form = page.getByRole('dialog', { name: 'Create customer' });
  await form.getByLabel('First name').fill('Should');
  await form.getByLabel('Last name').fill('Not Exist');
  await form.getByRole('button', { name: 'Save customer' }).click();
  await expect(page.getByText('This is a read-only support session: changes are not permitted.').first()).toBeVisible();
  const customers = await call<{ total: number }>(request, target.token, 'GET', '/customers?search=Should');
  expect(customers.total).toBe(0);

  await page.keyboard.press('Escape');
  await banner.getByRole('button', { name: 'End support session' }).click();
  await expect(page).toHaveURL(/\/platform-admin\/overview$/);
  await expect(page.getByRole('heading', { name: 'Platform overview' })).toBeVisible();

  // The workspace's own audit records who looked and why.
  const audit = await call<{ action: string; metadata: { reason?: string } }[]>(request, target.token, 'GET', '/audit');
  const started = audit.find((e) => e.action === 'platform.support_session.started');
  expect(started?.metadata.reason).toBe(REASON);
  expect(audit.some((e) => e.action === 'platform.support_session.ended')).toBe(true);
});

test("an operator changes a user's platform role through the identity check", async ({ page, request }) => {
  const operator = await newOperator(request);
  const target = await newWorkspace(request, 'Promoted');
  await openConsole(page, operator, '/platform-admin/users');
  await searchTable(page, 'Search name or email', target.email);
  const row = page.getByRole('row').filter({ hasText: target.email });
  await expect(row.getByText('No platform access')).toBeVisible();

  await rowAction(page, target.email, 'Manage platform role');
  const roleDialog = page.getByRole('dialog', { name: 'Manage platform role' });
  await roleDialog.getByLabel('Platform role').selectOption({ label: 'Support agent' });
  await roleDialog.getByLabel('Reason for this change').fill(REASON);
  await roleDialog.getByRole('button', { name: 'Save role' }).click();

  // A wrong code keeps the check open with its message.
  const check = page.getByRole('dialog', { name: 'Confirm your identity' });
  await check.getByLabel('Your password').fill(operator.password);
  await check.getByLabel('Authentication code').fill('000000');
  await check.getByRole('button', { name: 'Verify and continue' }).click();
  await expect(check.getByRole('alert')).toHaveText('Incorrect password or authentication code.');
  await passIdentityCheck(page, 'Confirm your identity', operator);

  await expect(page.getByText('Platform role updated and audited.')).toBeVisible();
  await expect(row.getByText('Support agent')).toBeVisible();
  const me = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: target.email, password: target.password, organization_slug: target.slug, remember_me: false },
  });
  const token = ((await me.json()) as { access_token: string }).access_token;
  expect((await call<{ is_superuser: boolean }>(request, token, 'GET', '/auth/me')).is_superuser).toBe(true);
});

async function expectNoSeriousViolations(page: Page) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
  );
  expect(await seriousViolations(page)).toEqual([]);
}

for (const scheme of ['light', 'dark'] as const) {
  test(`console sections pass axe (${scheme})`, async ({ page, request }) => {
    await page.emulateMedia({ colorScheme: scheme });
    const operator = await newOperator(request);
    await openConsole(page, operator, '/platform-admin/overview');
    const sections: [string, string, string][] = [
      ['overview', 'Overview', 'Platform overview'],
      ['workspaces', 'Workspaces', 'Workspaces'],
      ['users', 'Users', 'Global users'],
      ['security', 'Security Center', 'Security Center'],
      ['data-administration', 'Data administration', 'Data administration'],
    ];
    const nav = page.getByRole('navigation', { name: 'Platform administration navigation' });
    for (const [section, link, heading] of sections) {
      await nav.getByRole('link', { name: link, exact: true }).click();
      await expect(page).toHaveURL(new RegExp(`/platform-admin/${section}$`));
      await expect(page.getByRole('heading', { name: heading, level: 2 })).toBeVisible();
      await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
      if (process.env.QUORVIA_SCREENSHOT_DIR) await page.screenshot({ path: `${process.env.QUORVIA_SCREENSHOT_DIR}/platform-${section}-${scheme}.png` });
      await expectNoSeriousViolations(page);
    }
    await page.goto('/platform-admin/workspaces');
    await findWorkspace(page, operator.slug);
    await rowAction(page, operator.slug, 'View diagnostics');
    await expect(page.getByRole('heading', { name: 'Diagnostic checklist' })).toBeVisible();
    await expectNoSeriousViolations(page);
    await page.getByRole('button', { name: 'Search everything' }).click();
    await page.getByRole('combobox', { name: 'Search everything' }).fill(operator.slug);
    await expect(page.getByRole('option').first()).toBeVisible();
    await expectNoSeriousViolations(page);
  });
}
