import { expect, type APIRequestContext, type Page } from '@playwright/test';
import { apiOrigin, type Account } from './accounts';

/**
 * The launch plan greets the first e-mail sign-in of every new browser session; journeys
 * that are not about it start as if it had been shown already.
 */
export async function markLaunchPlanShown(page: Page) {
  await page.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
}

export async function openSignIn(page: Page, options: { launchPlan?: boolean } = {}) {
  if (!options.launchPlan) await markLaunchPlanShown(page);
  await page.goto('/login');
  const dialog = page.getByRole('dialog', { name: 'Sign in to your workspace' });
  await expect(dialog).toBeVisible();
  return dialog;
}

export async function fillSignIn(page: Page, account: Pick<Account, 'email' | 'password' | 'slug'>) {
  await page.getByLabel('Work email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByLabel('Workspace URL').fill(account.slug);
}

export async function signIn(page: Page, account: Account) {
  await openSignIn(page);
  await fillSignIn(page, account);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page).toHaveURL(/\/app\/dashboard$/);
  await expect(page.getByRole('main', { name: 'Dashboard workspace' })).toBeVisible();
}

/**
 * Opens `path` signed in as `account` without the sign-in form: the login goes through the
 * API on the page's own context, which keeps the refresh cookie it answers, and the app
 * restores that session on load. Each call starts its own refresh-token family, so no test
 * ever presents (and so revokes) a cookie another test rotated. The form itself is covered
 * by the sign-in and MFA journeys.
 */
export async function signInAs(page: Page, account: Account, path = '/app/dashboard') {
  await markLaunchPlanShown(page);
  const login = await page.context().request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: account.email, password: account.password, organization_slug: account.slug, remember_me: false },
  });
  expect(login.ok(), await login.text()).toBe(true);
  if (((await login.json()) as { mfa_required?: boolean }).mfa_required) {
    throw new Error(`${account.email} needs the MFA step: sign in through the form instead`);
  }
  await page.goto(path);
  await expect(page.getByRole('button', { name: `User menu for ${account.first_name} ${account.last_name}` })).toBeVisible();
}

export function sidebarLinks(page: Page) {
  return page.getByRole('complementary').filter({ has: page.getByRole('navigation', { name: 'Workspace navigation' }) }).getByRole('link');
}

/** The store's toast, by its title. */
export function toast(page: Page, title: string) {
  return page.getByRole('status').filter({ has: page.getByText(title, { exact: true }) });
}

/** Opens a screen through the sidebar, as a user would, keeping the signed-in session in memory. */
export async function openFromSidebar(page: Page, label: string) {
  await sidebarLinks(page).filter({ hasText: new RegExp(`^${label}`) }).click();
}

/** Signs in on the API directly, for arranging data a test then looks at in the interface. */
export async function apiToken(request: APIRequestContext, account: Account): Promise<string> {
  const login = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: account.email, password: account.password, organization_slug: account.slug, remember_me: false },
  });
  expect(login.ok(), await login.text()).toBe(true);
  return ((await login.json()) as { access_token: string }).access_token;
}

export type WireCustomer = { id: string; version: number; display_name: string; primary_phone: string | null };

export async function apiCall<T>(request: APIRequestContext, token: string, method: 'GET' | 'POST' | 'PATCH', path: string, data?: object): Promise<T> {
  const response = await request.fetch(`${apiOrigin()}/api/v1${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}` },
    ...(data ? { data } : {}),
  });
  expect(response.ok(), `${method} ${path}: ${response.status()} ${await response.text()}`).toBe(true);
  return (await response.json()) as T;
}

let phoneSerial = 0;

/** A phone number no demo customer has: the demo numbers start at +254712…. */
export function uniquePhone(): string {
  phoneSerial += 1;
  const tail = `${(Date.now() + phoneSerial * 7919) % 10_000_000}`.padStart(7, '0');
  return `+2547${9 - (process.pid % 2)}${tail}`;
}

/**
 * A word unique to this run, to find the test's own records by search. Letters only: the list
 * search also matches the digits of a search against phone numbers.
 */
export function uniqueWord(prefix: string): string {
  const letters = (n: number) => n.toString(26).replace(/[0-9a-p]/g, (d) => String.fromCharCode(97 + parseInt(d, 26)));
  return `${prefix}${letters(Date.now())}${letters(Math.floor(Math.random() * 26 ** 4))}`;
}
