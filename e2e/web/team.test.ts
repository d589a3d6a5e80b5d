import { expect, test, type Page } from '@playwright/test';
import { adminOwner, newMember, ownerToken, roleId, signInThroughForm } from './adminHelpers';
import { apiOrigin } from './accounts';
import { markLaunchPlanShown, signInAs, toast, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

test('an invited member who is suspended can no longer sign in', async ({ page, browser, request }) => {
  const email = `${uniqueWord('invitee')}@admin-journeys.example`;
  await signInAs(page, adminOwner, '/app/team');
  await expect(page.getByRole('heading', { name: 'Team', exact: true, level: 2 })).toBeVisible();
  await page.getByRole('button', { name: 'Invite member' }).click();
  const dialog = page.getByRole('dialog', { name: 'Invite team member' });
  await dialog.getByLabel(/Email address/).fill(email);
  await dialog.getByLabel(/Role/).selectOption({ label: 'Agent' });
  await dialog.getByRole('button', { name: 'Create invitation' }).click();
  await expect(toast(page, 'Invitation sent (simulated)')).toBeVisible();
  await expect(page.getByText(/pending invitations? awaiting acceptance/)).toBeVisible();

  // The invitee joins (the join step is on the API), then the owner suspends them.
  const token = await ownerToken(request);
  const member = await newMember(request, token, await roleId(request, token, (r) => r.role_type === 'agent'), email);
  await page.reload();
  await page.getByRole('searchbox', { name: 'Search members' }).fill(email);
  const row = page.getByRole('row').filter({ hasText: email });
  await expect(row).toContainText('active');
  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Suspend' }).click();
  await page.getByRole('dialog', { name: 'Suspend member' }).getByRole('button', { name: 'Suspend member' }).click();
  await expect(toast(page, 'Member suspended')).toBeVisible();
  await expect(row).toContainText('suspended');

  const other = await browser.newContext();
  const memberPage = await other.newPage();
  await signInThroughForm(memberPage, member);
  await expect(memberPage.getByRole('alert')).toContainText(/deactivated|suspended/i);
  await expect(memberPage).toHaveURL(/\/login/);
  await other.close();
});

test('an invitee opens the accept link, joins with a custom role and signs in again as that member', async ({ page, browser, request }) => {
  const email = `${uniqueWord('joiner')}@admin-journeys.example`;
  const roleName = uniqueWord('Night desk');
  const token = await ownerToken(request);
  const created = await request.post(`${apiOrigin()}/api/v1/roles`, {
    headers: { Authorization: `Bearer ${token}` },
    data: { name: roleName, permissions: ['dashboard.view', 'customers.view'] },
  });
  expect(created.ok(), await created.text()).toBe(true);

  await signInAs(page, adminOwner, '/app/team');
  await page.getByRole('button', { name: 'Invite member' }).click();
  const dialog = page.getByRole('dialog', { name: 'Invite team member' });
  await dialog.getByLabel(/Email address/).fill(email);
  await dialog.getByLabel(/Role/).selectOption({ label: roleName });
  await dialog.getByRole('button', { name: 'Create invitation' }).click();
  await expect(toast(page, 'Invitation sent (simulated)')).toBeVisible();
  await page.getByRole('link', { name: 'View all' }).click();
  await expect(page.getByRole('heading', { name: 'Invitations', level: 2 })).toBeVisible();
  const link = await page.getByRole('textbox', { name: `Accept link for ${email}` }).inputValue();
  expect(link).toMatch(/\/join\?token=/);

  const other = await browser.newContext();
  const invitee = await other.newPage();
  await markLaunchPlanShown(invitee);
  await invitee.goto(link);
  await expect(invitee.getByRole('heading', { name: 'Join Admin Journeys' })).toBeVisible();
  await expect(invitee.getByText(`You were invited as ${email}`)).toContainText(roleName);
  await invitee.getByLabel(/First name/).fill('Zawadi');
  await invitee.getByLabel(/Last name/).fill('Joiner');
  await invitee.getByLabel(/^Password/).fill('Joiner-Pass-2026');
  await invitee.getByLabel(/Confirm password/).fill('Joiner-Pass-2026');
  await invitee.getByRole('button', { name: 'Join workspace' }).click();
  await expect(invitee).toHaveURL(/\/app\/dashboard$/);
  const menu = invitee.getByRole('button', { name: 'User menu for Zawadi Joiner' });
  await expect(menu).toContainText(roleName);

  // The link is spent; signing in again through the form gives the same member and role.
  await invitee.goto(link);
  await expect(invitee.getByText(/signed in as/)).toBeVisible();
  await invitee.getByRole('button', { name: 'Sign out' }).click();
  await expect(invitee.getByRole('alert')).toContainText('This invitation is no longer valid.');
  await signInThroughForm(invitee, { email, password: 'Joiner-Pass-2026', slug: adminOwner.slug });
  await expect(invitee.getByRole('button', { name: 'User menu for Zawadi Joiner' })).toContainText(roleName);
  await other.close();

  await page.reload();
  await expect(page.getByRole('row').filter({ hasText: email })).toContainText('accepted');
});

async function seriousFindings(page: Page) {
  return seriousViolations(page);
}

for (const scheme of ['light', 'dark'] as const) {
  test(`invitations list and the join screen pass axe (${scheme})`, async ({ page, browser }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, adminOwner, '/app/team/invitations');
    await expect(page.getByRole('heading', { name: 'Invitations', level: 2 })).toBeVisible();
    expect(await seriousFindings(page)).toEqual([]);

    const other = await browser.newContext({ colorScheme: scheme });
    const visitor = await other.newPage();
    await visitor.goto('/join?token=not-a-real-invitation');
    await expect(visitor.getByRole('heading', { name: 'Invitation unavailable' })).toBeVisible();
    expect(await seriousFindings(visitor)).toEqual([]);
    await other.close();
  });
}
