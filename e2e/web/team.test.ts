import { expect, test } from '@playwright/test';
import { adminOwner, newMember, ownerToken, roleId, signInThroughForm } from './adminHelpers';
import { signInAs, toast, uniqueWord } from './helpers';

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
