import { expect, test, type APIRequestContext, type Browser, type Page } from '@playwright/test';
import { accounts, apiOrigin, accountFor, type Account } from './accounts';
import { fillSignIn, openSignIn, sidebarLinks, signIn, signInAs } from './helpers';

// The sidebar table: label and the key it needs. "Platform Admin" needs a superuser.
const NAV = [
  ['Dashboard', 'dashboard.view'],
  ['Inbox', 'inbox.view'],
  ['Customers', 'customers.view'],
  ['Tasks', 'tasks.read'],
  ['Orders', 'orders.view'],
  ['Products', 'products.view'],
  ['Catalogues', 'catalogues.view'],
  ['Broadcasts', 'broadcasts.view'],
  ['Tickets', 'tickets.view'],
  ['Automations', 'automations.read'],
  ['AI Copilot', 'copilot.use'],
  ['Analytics', 'analytics.view'],
  ['Team', 'team.view'],
  ['Settings', 'settings.view'],
] as const;

async function serverPermissions(request: APIRequestContext, account: Account): Promise<string[]> {
  const login = await request.post(`${apiOrigin()}/api/v1/auth/login`, {
    data: { email: account.email, password: account.password, organization_slug: account.slug, remember_me: false },
  });
  expect(login.ok()).toBe(true);
  const { access_token } = (await login.json()) as { access_token: string };
  const me = await request.get(`${apiOrigin()}/api/v1/auth/me`, { headers: { Authorization: `Bearer ${access_token}` } });
  return ((await me.json()) as { permissions: string[] }).permissions;
}

const roleAccounts = accounts.filter((a) => a.slug === 'savanna-goods');

test.describe('sidebar per role', () => {
  for (const account of roleAccounts) {
    test(`${account.role} sees the entries its role may open`, async ({ page, request }) => {
      const held = new Set(await serverPermissions(request, account));
      await signInAs(page, account);
      const expected = NAV.filter(([, key]) => held.has(key)).map(([label]) => label);
      await expect(sidebarLinks(page)).toHaveText(expected.map((label) => new RegExp(`^${label}`)));
      await expect(page.getByRole('link', { name: /Platform Admin/ })).toHaveCount(0);
      await expect(page.getByRole('button', { name: `User menu for ${account.first_name} ${account.last_name}` })).toBeVisible();
    });
  }

  test('the owner sees every group in table order with Settings alone in the footer', async ({ page }) => {
    await signInAs(page, accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner'));
    const groups = page.getByRole('navigation', { name: 'Workspace navigation' }).getByRole('group');
    await expect(groups).toHaveText([/^Workspace/, /^Commerce/, /^Engagement/, /^Intelligence/, /^Administration/]);
    await expect(groups.last().getByRole('link', { name: /Settings/ })).toHaveCount(0);
  });
});

test.describe('sign-in failures', () => {
  const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');

  test('a wrong password shows the credentials message and empties only the password', async ({ page }) => {
    await openSignIn(page);
    await fillSignIn(page, { ...owner, password: 'not-the-password' });
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expect(page.getByRole('alert')).toHaveText('Check your email, password, and Workspace URL, then try again.');
    await expect(page.getByLabel('Password')).toHaveValue('');
    await expect(page.getByLabel('Work email')).toHaveValue(owner.email);
    await expect(page.getByLabel('Workspace URL')).toHaveValue(owner.slug);
  });

  test('an unknown workspace says so', async ({ page }) => {
    await openSignIn(page);
    await fillSignIn(page, { ...owner, slug: 'no-such-shop' });
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expect(page.getByRole('alert')).toHaveText('No workspace exists with this URL. Check the spelling and try again.');
  });

  test('an empty submit shows every field message and sends nothing', async ({ page }) => {
    const sent: string[] = [];
    page.on('request', (r) => (r.url().includes('/auth/login') ? sent.push(r.url()) : undefined));
    await openSignIn(page);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expect(page.getByText('Email address is required.')).toBeVisible();
    await expect(page.getByText('Password is required.')).toBeVisible();
    await expect(page.getByText('Workspace URL is required.')).toBeVisible();
    await page.getByLabel('Workspace URL').pressSequentially('My Shop!');
    await expect(page.getByLabel('Workspace URL')).toHaveValue('myshop');
    expect(sent).toEqual([]);
  });

  test('closing the dialog goes home', async ({ page }) => {
    await openSignIn(page);
    await page.keyboard.press('Escape');
    await expect(page).toHaveURL(/\/$/);
    await expect(page.getByRole('dialog')).toHaveCount(0);
    await page.getByRole('link', { name: 'Open Login' }).click();
    await page.getByRole('button', { name: 'Close sign in' }).click();
    await expect(page).toHaveURL(/\/$/);
  });
});

test('signing out lands on /login', async ({ page }) => {
  const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');
  await signIn(page, agent);
  await page.getByRole('button', { name: /^User menu for/ }).click();
  await page.getByRole('menuitem', { name: 'Log out' }).click();
  await expect(page).toHaveURL(/\/login$/);
  await expect(page.getByRole('dialog', { name: 'Sign in to your workspace' })).toBeVisible();
  await page.goto('/app/orders');
  await expect(page).toHaveURL(/\/login$/);
});

test.describe('restore at start', () => {
  const manager = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'manager');

  // A restart of the program keeps only the cookies that outlive the browsing session.
  async function restart(page: Page, browser: Browser): Promise<Page> {
    const kept = (await page.context().cookies()).filter((cookie) => cookie.expires > 0);
    await page.context().close();
    const context = await browser.newContext();
    await context.addCookies(kept);
    const next = await context.newPage();
    await next.goto('/');
    return next;
  }

  test('"Keep me signed in" restores the session after a restart', async ({ page, browser }) => {
    await signIn(page, manager);
    const next = await restart(page, browser);
    await expect(next).toHaveURL(/\/app\/dashboard$/);
    // Every start of the program greets the restored session with the launch plan once.
    await expect(next.getByRole('dialog', { name: 'Connect the channel your customers already use' })).toBeVisible();
    await next.keyboard.press('Escape');
    await expect(next.getByRole('button', { name: `User menu for ${manager.first_name} ${manager.last_name}` })).toBeVisible();
    await next.context().close();
  });

  test('without it the welcome screen shows after a restart', async ({ page, browser }) => {
    await openSignIn(page);
    await fillSignIn(page, manager);
    await page.getByText('Keep me signed in on this device').click();
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expect(page).toHaveURL(/\/app\/dashboard$/);
    const next = await restart(page, browser);
    await expect(next.getByRole('main', { name: 'Quorvia workspace' })).toBeVisible();
    await expect(next).toHaveURL(/\/$/);
    await next.context().close();
  });
});
