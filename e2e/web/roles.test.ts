import { expect, test } from '@playwright/test';
import { adminOwner, newMember, ownerToken, roleId, signInThroughForm } from './adminHelpers';
import { sidebarLinks, signInAs, toast, uniqueWord } from './helpers';

test("narrowing a role shrinks its holder's sidebar", async ({ page, browser, request }) => {
  const name = uniqueWord('Clerk');
  await signInAs(page, adminOwner, '/app/roles');
  await page.getByRole('button', { name: 'Create role' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create role' });
  await dialog.getByLabel(/Role name/).fill(name);
  for (const group of ['Dashboard', 'Customers', 'Products']) {
    await dialog.getByRole('checkbox', { name: `Select all ${group} permissions` }).check();
  }
  await dialog.getByRole('button', { name: 'Save role' }).click();
  await expect(toast(page, 'Role created')).toBeVisible();

  const token = await ownerToken(request);
  const holder = await newMember(request, token, await roleId(request, token, (r) => r.name === name));
  const other = await browser.newContext();
  const holderPage = await other.newPage();
  await signInThroughForm(holderPage, holder);
  await expect(holderPage).toHaveURL(/\/app\/dashboard/);
  await expect(sidebarLinks(holderPage).filter({ hasText: /^Customers/ })).toBeVisible();
  await expect(sidebarLinks(holderPage).filter({ hasText: /^Products/ })).toBeVisible();

  await page.getByRole('link', { name }).click();
  await expect(page.getByRole('heading', { name })).toBeVisible();
  await page.getByRole('checkbox', { name: 'Select all Customers permissions' }).uncheck();
  await page.getByRole('button', { name: 'Save permissions' }).click();
  await expect(toast(page, 'Permissions saved')).toBeVisible();

  await holderPage.reload();
  await expect(sidebarLinks(holderPage).filter({ hasText: /^Products/ })).toBeVisible();
  await expect(sidebarLinks(holderPage).filter({ hasText: /^Customers/ })).toHaveCount(0);
  await other.close();
});
