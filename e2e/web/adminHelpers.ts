import { expect, type APIRequestContext, type Page } from '@playwright/test';
import { apiOrigin, type Account } from './accounts';
import { markLaunchPlanShown, uniqueWord } from './helpers';

/** The workspace these journeys administer, so their members and roles never touch shared demo data. */
export const adminOwner: Account = {
  email: 'owner@admin-journeys.example',
  password: 'Journeys-Owner-2026',
  first_name: 'Wairimu',
  last_name: 'Kariuki',
  role: 'owner',
  slug: 'admin-journeys',
  workspace: 'Admin Journeys',
  mfaRequired: false,
};

export async function ownerToken(request: APIRequestContext): Promise<string> {
  const login = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: adminOwner.email, password: adminOwner.password, organization_slug: adminOwner.slug },
  });
  expect(login.ok(), await login.text()).toBe(true);
  return ((await login.json()) as { access_token: string }).access_token;
}

async function call<T>(request: APIRequestContext, token: string, method: string, path: string, data?: object): Promise<T> {
  const response = await request.fetch(`${apiOrigin()}/api/v1${path}`, { method, headers: { Authorization: `Bearer ${token}` }, ...(data ? { data } : {}) });
  expect(response.ok(), `${method} ${path}: ${response.status()} ${await response.text()}`).toBe(true);
  return (await response.json()) as T;
}

export async function roleId(request: APIRequestContext, token: string, match: (r: { name: string; role_type: string }) => boolean): Promise<string> {
  const roles = await call<{ id: string; name: string; role_type: string }[]>(request, token, 'GET', '/roles');
  const found = roles.find(match);
  if (!found) throw new Error('role not found');
  return found.id;
}

/** A new account that joined the workspace with the given role: invited, then accepted on the API. */
export async function newMember(request: APIRequestContext, token: string, role: string, email = `${uniqueWord('member')}@admin-journeys.example`): Promise<Account> {
  const invitations = await call<{ id: string; email: string; status: string }[]>(request, token, 'GET', '/team/invitations');
  let invitation = invitations.find((i) => i.email === email && i.status === 'pending');
  if (!invitation) invitation = await call(request, token, 'POST', '/team/invitations', { email, role_id: role });
  // A resend hands out a fresh join token (only its digest is stored).
  const { accept_token } = await call<{ accept_token: string }>(request, token, 'POST', `/team/invitations/${invitation.id}/resend`, {});
  const password = 'Journey-Member-2026';
  const accepted = await request.post(`${apiOrigin()}/api/v1/team/invitations/accept`, { data: { token: accept_token, first_name: 'Baraka', last_name: 'Journey', password } });
  expect(accepted.ok(), await accepted.text()).toBe(true);
  return { email, password, first_name: 'Baraka', last_name: 'Journey', role: 'member', slug: adminOwner.slug, workspace: adminOwner.workspace, mfaRequired: false };
}

export async function signInThroughForm(page: Page, account: Pick<Account, 'email' | 'password' | 'slug'>) {
  await markLaunchPlanShown(page);
  await page.goto('/login');
  await page.getByLabel('Work email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByLabel('Workspace URL').fill(account.slug);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}
