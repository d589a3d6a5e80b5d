import { expect, type Page } from '@playwright/test';
import type { Account } from './accounts';

export async function openSignIn(page: Page) {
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

export function sidebarLinks(page: Page) {
  return page.getByRole('complementary').filter({ has: page.getByRole('navigation', { name: 'Workspace navigation' }) }).getByRole('link');
}
