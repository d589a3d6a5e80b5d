import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signIn, toast, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');

test.describe.configure({ timeout: 90_000 });

// Screenshots for a visual check at both window sizes, kept outside the repository.
const shots = process.env.QUORVIA_SCREENSHOT_DIR;
let shot = 0;

async function expectNoSeriousViolations(page: Page) {
  if (shots) {
    shot += 1;
    const name = `${shots}/catalogues-${shot}`;
    await page.screenshot({ path: `${name}-1440.png` });
    await page.setViewportSize({ width: 960, height: 600 });
    await page.screenshot({ path: `${name}-960.png` });
    await page.setViewportSize({ width: 1440, height: 900 });
  }
  expect(await seriousViolations(page)).toEqual([]);
}

function productRows(page: Page) {
  return page.getByRole('list', { name: 'Catalogue products' }).getByRole('listitem');
}

test('a catalogue is built from products and reordered', async ({ page, request }) => {
  const stem = uniqueWord('Gift');
  const token = await apiToken(request, owner);
  const names = ['A', 'B', 'C'].map((x) => `${stem} ${x}`);
  for (const n of names) {
    await apiCall(request, token, 'POST', '/products', { name: n, sku: `${stem}-${n.slice(-1)}`.toUpperCase(), unit_price: '100.00', stock_quantity: 3 });
  }
  await signIn(page, owner);
  await openFromSidebar(page, 'Catalogues');
  await page.getByRole('button', { name: 'Create catalogue' }).first().click();
  const form = page.getByRole('dialog', { name: 'Create catalogue' });
  await form.getByLabel('Name').fill(`${stem} collection`);
  await form.getByLabel('Status').selectOption('active');
  await form.getByRole('button', { name: 'Save catalogue' }).click();
  await expect(page).toHaveURL(/\/app\/catalogues\/[^/]+$/);
  await expect(page.getByRole('heading', { level: 2, name: `${stem} collection` })).toBeVisible();

  for (const n of names) {
    await page.getByLabel('Add product').selectOption({ label: n });
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await expect(toast(page, 'Product added')).toBeVisible();
    await expect(productRows(page).filter({ hasText: n })).toHaveCount(1);
  }
  await expect(productRows(page).getByRole('link')).toHaveText(names);
  await expect(page.getByRole('button', { name: `Move ${names[0]} up` })).toBeDisabled();
  await page.getByRole('button', { name: `Move ${names[2]} up` }).click();
  await expect(toast(page, 'Catalogue order updated')).toBeVisible();
  const reordered = [names[0], names[2], names[1]];
  await expect(productRows(page).getByRole('link')).toHaveText(reordered as string[]);

  await page.reload();
  await expect(productRows(page).getByRole('link')).toHaveText(reordered as string[]);
  await page.goto(`/app/catalogues?q=${encodeURIComponent(stem)}`);
  await expect(page.getByRole('table', { name: 'Catalogues table' })).toContainText('3 products');
});

for (const scheme of ['light', 'dark'] as const) {
  test(`catalogue screens pass axe (${scheme})`, async ({ page }) => {
    // Rows fade in; without motion axe reads their final colours.
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await signIn(page, owner);
    await openFromSidebar(page, 'Catalogues');
    const first = page.getByRole('table', { name: 'Catalogues table' }).getByRole('link', { name: 'Kenyan pantry' });
    await expect(first).toBeVisible();
    await expectNoSeriousViolations(page);
    await first.click();
    await expect(page.getByRole('complementary', { name: 'Catalogue overview' })).toBeVisible();
    await expect(productRows(page).first()).toBeVisible();
    await expectNoSeriousViolations(page);
  });
}
