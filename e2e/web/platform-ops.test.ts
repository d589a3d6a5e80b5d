import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { Secret, TOTP } from 'otpauth';
import { accountFor, apiOrigin } from './accounts';
import { apiToken, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

// Several Argon2 sign-ins per journey on a busy two-core machine.
test.describe.configure({ timeout: 120_000 });

const REASON = 'Queue backlog reviewed with the on-call engineer.';
const demoOperator = accountFor((a) => a.slug === 'quorvia-platform');

function codeFor(secret: string): string {
  return new TOTP({ secret: Secret.fromBase32(secret), digits: 6, period: 30, algorithm: 'SHA1' }).generate();
}

async function call<T>(request: APIRequestContext, token: string, method: string, path: string, data?: object): Promise<T> {
  const answer = await request.fetch(`${apiOrigin()}/api/v1${path}`, { method, headers: { Authorization: `Bearer ${token}` }, ...(data ? { data } : {}) });
  expect(answer.ok(), `${method} ${path}: ${answer.status()} ${await answer.text()}`).toBe(true);
  return (answer.status() === 204 ? undefined : await answer.json()) as T;
}

/** An operator of this journey alone (a new account given platform access), two-factor on. */
async function newOperator(request: APIRequestContext) {
  const word = uniqueWord('Opsop').toLowerCase();
  const person = { email: `${word}@ops.example`, password: 'Platform-Ops-Journey-2026', slug: word };
  const registered = await request.post(`${apiOrigin()}/api/v1/auth/register`, {
    data: { organization_name: `Ops ${word}`, organization_slug: word, first_name: 'Ops', last_name: 'Operator', email: person.email, password: person.password },
  });
  expect(registered.ok(), await registered.text()).toBe(true);
  const token = ((await registered.json()) as { access_token: string }).access_token;
  const demo = await apiToken(request, demoOperator);
  const found = await call<{ items: { id: string }[] }>(request, demo, 'GET', `/platform-admin/users?search=${encodeURIComponent(person.email)}`);
  await call(request, demo, 'PATCH', `/platform-admin/users/${found.items[0]!.id}`, { is_superuser: true, reason: REASON });
  const { secret } = await call<{ secret: string }>(request, token, 'POST', '/auth/mfa/enroll');
  const { recovery_codes } = await call<{ recovery_codes: string[] }>(request, token, 'POST', '/auth/mfa/verify', { code: codeFor(secret) });
  return { ...person, recoveryCodes: recovery_codes };
}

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

async function expectNoSeriousViolations(page: Page) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
  );
  expect(await seriousViolations(page)).toEqual([]);
}

test('an operator retries a failed automation job and the worker runs it', async ({ page, request }) => {
  const operator = await newOperator(request);
  await openConsole(page, operator, '/platform-admin/jobs');
  await expect(page.getByRole('heading', { name: 'Jobs & queues', level: 2 })).toBeVisible();
  await page.getByRole('searchbox', { name: 'Search workspace name or URL' }).fill('ops-journeys');
  const failed = page.getByRole('row').filter({ hasText: 'ops-journeys' }).filter({ hasText: 'failed' }).first();
  await expect(failed).toBeVisible();
  const processed = page.getByRole('row').filter({ hasText: 'ops-journeys' }).filter({ hasText: 'processed' });
  const before = await processed.count();
  await failed.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Retry job' }).click();
  const dialog = page.getByRole('dialog', { name: 'Retry job' });
  await expect(dialog.getByText('Resets the job to queued so the next worker poll picks it up again.')).toBeVisible();
  await dialog.getByLabel('Reason for this action').fill(REASON);
  await dialog.getByRole('button', { name: 'Retry' }).click();
  await expect(page.getByText('Job action completed and audited.')).toBeVisible();

  // The real worker claims it: a refresh soon shows one more processed run for the workspace.
  await expect(async () => {
    await page.getByRole('button', { name: 'Refresh' }).click();
    await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
    expect(await processed.count()).toBe(before + 1);
  }).toPass({ timeout: 15_000 });
  await page.goto('/platform-admin/audit');
  await page.getByRole('searchbox', { name: 'Search action, operator, target, or reason' }).fill('platform.job.retried');
  await expect(page.getByRole('row').filter({ hasText: 'ops-journeys' }).first()).toBeVisible();
});

test('an operator opens system health', async ({ page, request }) => {
  const operator = await newOperator(request);
  await openConsole(page, operator, '/platform-admin/system');
  await expect(page.getByRole('heading', { name: 'System health', level: 2 })).toBeVisible();
  const gates = page.getByRole('region', { name: 'Global configuration' });
  await expect(gates.getByText('Meta live mode')).toBeVisible();
  await expect(gates.getByText('Disabled')).toHaveCount(6);
  await expect(page.getByText('Platform usage')).toBeVisible();
  await expect(page.locator('.platform-kpi').filter({ hasText: 'Database' }).getByText('ok', { exact: true })).toBeVisible();
});

for (const scheme of ['light', 'dark'] as const) {
  test(`operations sections pass axe (${scheme})`, async ({ page, request }) => {
    await page.emulateMedia({ colorScheme: scheme });
    const operator = await newOperator(request);
    await openConsole(page, operator, '/platform-admin/overview');
    const sections: [string, string][] = [
      ['subscriptions', 'Subscriptions & billing'],
      ['jobs', 'Jobs & queues'],
      ['incidents', 'Incident management'],
      ['system', 'System health'],
      ['platform-analytics', 'Platform Analytics'],
      ['audit', 'Platform audit'],
    ];
    for (const [section, heading] of sections) {
      await page.goto(`/platform-admin/${section}`);
      await expect(page.getByRole('heading', { name: heading, level: 2 })).toBeVisible();
      await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
      if (process.env.QUORVIA_SCREENSHOT_DIR) await page.screenshot({ path: `${process.env.QUORVIA_SCREENSHOT_DIR}/ops-${section}-${scheme}.png` });
      await expectNoSeriousViolations(page);
    }
    await page.goto('/platform-admin/platform-analytics');
    await page.getByRole('button', { name: 'Workspace Health' }).click();
    await expect(page.getByRole('table', { name: 'Quorvia platform workspace health' })).toBeVisible();
    await expectNoSeriousViolations(page);
    await page.getByRole('button', { name: 'Support Cases' }).click();
    await expect(page.getByRole('table', { name: 'Quorvia platform support cases' })).toBeVisible();
    await expectNoSeriousViolations(page);
  });
}
