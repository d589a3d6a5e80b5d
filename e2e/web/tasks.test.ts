import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signIn, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

test.describe.configure({ timeout: 90_000 });

const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');

type WireTask = { id: string; title: string; status: string; due_at: string | null };

function taskRows(page: Page) {
  return page.getByRole('table', { name: 'Tasks table' }).getByRole('row').filter({ has: page.getByRole('cell') });
}

async function expectNoSeriousViolations(page: Page) {
  // Rows and screens fade in; contrast is measured once they have settled.
  await page.waitForTimeout(600);
  expect(await seriousViolations(page)).toEqual([]);
}

test('a task is created, completed and reopened, and the server keeps each step', async ({ page, request }) => {
  const title = `${uniqueWord('Task')} call <b>Amina</b>`;
  await signIn(page, agent);
  await openFromSidebar(page, 'Tasks');
  await expect(page.getByRole('heading', { name: 'Tasks', level: 2 })).toBeVisible();
  await page.getByRole('button', { name: 'Create task' }).first().click();
  const form = page.getByRole('form', { name: 'New task' });
  await form.getByLabel('Title').fill(title);
  await form.getByLabel('Description').fill('About the wholesale order');
  await form.getByLabel('Priority').selectOption('urgent');
  await form.getByLabel('Due date').fill('2030-06-01T09:30');
  await form.getByRole('button', { name: 'Create task' }).click();
  await expect(form).toHaveCount(0);

  const row = taskRows(page).filter({ hasText: title });
  await expect(taskRows(page).first()).toContainText(title);
  await expect(row.getByRole('img', { name: 'Open' })).toBeVisible();
  await expect(row).toContainText('1 Jun 2030, 09:30');

  const token = await apiToken(request, agent);
  const find = async () => (await apiCall<{ items: WireTask[] }>(request, token, 'GET', '/tasks')).items.find((t) => t.title === title);
  expect((await find())?.due_at).toBe(new Date(2030, 5, 1, 9, 30).toISOString());

  await row.getByRole('button', { name: 'Row actions' }).click();
  await page.getByRole('menuitem', { name: 'Complete' }).click();
  await expect(row.getByRole('img', { name: 'Completed' })).toBeVisible();
  await expect.poll(async () => (await find())?.status).toBe('completed');

  await row.getByRole('button', { name: 'Row actions' }).click();
  await expect(page.getByRole('menuitem', { name: 'Complete' })).toHaveAttribute('aria-disabled', 'true');
  await page.getByRole('menuitem', { name: 'Reopen' }).click();
  await expect(row.getByRole('img', { name: 'Open' })).toBeVisible();
  await expect.poll(async () => (await find())?.status).toBe('open');

  await page.getByRole('button', { name: 'Refresh' }).click();
  await expect(row.getByRole('img', { name: 'Open' })).toBeVisible();
});

test('the link /app/tasks?status=open opens the filtered list', async ({ page }) => {
  await signIn(page, agent);
  await page.goto('/app/tasks?status=open');
  await expect(page.getByRole('heading', { name: 'Tasks', level: 2 })).toBeVisible();
  await expect(taskRows(page).first()).toBeVisible();
  await expect(page.getByRole('group', { name: 'Table filters' }).getByRole('combobox').first()).toHaveText(/Open/);
  await expect(taskRows(page).locator('td:nth-child(3)').filter({ hasNotText: /^open$/ })).toHaveCount(0);
  const open = await taskRows(page).count();
  await page.getByRole('button', { name: 'Clear filters' }).first().click();
  await expect(page).toHaveURL(/\/app\/tasks$/);
  await expect.poll(async () => taskRows(page).count()).toBeGreaterThan(open);
});

for (const scheme of ['light', 'dark'] as const) {
  test(`tasks screen passes axe (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await signIn(page, agent);
    await openFromSidebar(page, 'Tasks');
    await expect(taskRows(page).first()).toBeVisible();
    await page.getByRole('button', { name: 'Create task' }).first().click();
    await expectNoSeriousViolations(page);
  });
}
