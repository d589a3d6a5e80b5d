import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';

const unique = () => `${Date.now().toString(36)}${Math.floor(Math.random() * 1e4)}`;

async function fillWorkspace(page: Page, name: string, slug?: string) {
  await page.getByLabel('Organization name').fill(name);
  if (slug !== undefined) await page.getByLabel('Workspace URL').fill(slug);
  await page.getByRole('button', { name: 'Continue' }).click();
}

async function fillAccount(page: Page, email: string) {
  await expect(page.getByRole('heading', { name: 'Your account', exact: true })).toBeVisible();
  await page.getByLabel('First name').fill('Neema');
  await page.getByLabel('Last name').fill('Chebet');
  await page.getByLabel('Work email').fill(email);
  await page.getByRole('button', { name: 'Continue' }).click();
}

async function fillPassword(page: Page) {
  await expect(page.getByRole('heading', { name: 'Secure it' })).toBeVisible();
  await page.getByLabel('Password').fill('Launch-Day-2026');
  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByRole('heading', { name: 'Ready' })).toBeVisible();
}

test('the wizard creates a workspace and lands on the dashboard', async ({ page }) => {
  const id = unique();
  await page.goto('/register');
  await expect(page.getByRole('listitem', { name: 'Step 1: Your workspace (current)' })).toBeAttached();

  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByText('Organization name is required.')).toBeVisible();
  await expect(page.getByText('Organization slug is required.')).toBeVisible();

  await page.getByLabel('Organization name').fill(`Rift Valley Crafts ${id}!`);
  await expect(page.getByLabel('Workspace URL')).toHaveValue(`rift-valley-crafts-${id}`);
  await page.getByRole('button', { name: 'Continue' }).click();

  await expect(page.getByRole('listitem', { name: 'Step 1: Your workspace (complete)' })).toBeAttached();
  await page.getByLabel('First name').fill('Neema');
  await page.getByLabel('Last name').fill('Chebet');
  await page.getByLabel('Work email').fill(`Neema.${id}@Rift.example `);
  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByText('Enter a valid email address.')).toBeVisible();
  await page.getByLabel('Work email').fill(`Neema.${id}@Rift.example`);
  await page.getByRole('button', { name: 'Continue' }).click();

  await page.getByLabel('Password').fill('short');
  await page.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByText('Password must be at least 8 characters.')).toBeVisible();
  await fillPassword(page);

  const card = page.getByRole('main', { name: 'Create your workspace' });
  await expect(card.getByText(`Rift Valley Crafts ${id}!`)).toBeVisible();
  await expect(card.getByText('Neema Chebet')).toBeVisible();
  await page.getByRole('button', { name: 'Launch workspace' }).click();
  // Shown for a second only; waitFor watches every frame where expect polls and may miss it.
  await page.getByRole('heading', { name: 'Workspace launched' }).waitFor({ state: 'visible', timeout: 20_000 });
  await expect(page).toHaveURL(/\/app\/dashboard$/);
  // A new workspace is greeted by the launch plan.
  const plan = page.getByRole('dialog', { name: 'Connect the channel your customers already use' });
  await expect(plan).toContainText(`Rift Valley Crafts ${id}`);
  await plan.getByRole('button', { name: 'Skip for now, I’ll explore the workspace' }).click();
  await expect(page.getByRole('button', { name: 'User menu for Neema Chebet' })).toContainText('Owner');
  await expect(page.getByRole('heading', { name: `Welcome back, Rift Valley Crafts ${id}` })).toBeVisible();
});

test('a taken workspace URL returns to step 1 with its message', async ({ page }) => {
  const { slug } = accountFor((a) => a.role === 'owner');
  await page.goto('/register');
  await fillWorkspace(page, 'Another Shop', slug);
  await fillAccount(page, `taken-slug-${unique()}@shop.example`);
  await fillPassword(page);
  await page.getByRole('button', { name: 'Launch workspace' }).click();
  await expect(page.getByRole('heading', { name: 'Your workspace', exact: true })).toBeVisible();
  await expect(page.getByRole('alert')).toHaveText('That workspace URL is already taken. Go back and choose a different one.');
  await expect(page.getByLabel('Workspace URL')).toHaveValue(slug);
});

test('a taken email returns to step 2 with its message', async ({ page }) => {
  const owner = accountFor((a) => a.role === 'owner');
  await page.goto('/register');
  await fillWorkspace(page, `Fresh Shop ${unique()}`);
  await fillAccount(page, owner.email);
  await fillPassword(page);
  await page.getByRole('button', { name: 'Launch workspace' }).click();
  await expect(page.getByRole('heading', { name: 'Your account', exact: true })).toBeVisible();
  await expect(page.getByRole('alert')).toHaveText(
    'An account with this email already exists. Sign in using its existing workspace.',
  );
});
