import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { openFromSidebar, signIn, toast, uniqueWord } from './helpers';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');

test.describe.configure({ timeout: 90_000 });

// Screenshots for a visual check at both window sizes, kept outside the repository.
const shots = process.env.QUORVIA_SCREENSHOT_DIR;
let shot = 0;

async function expectNoSeriousViolations(page: Page) {
  if (shots) {
    shot += 1;
    const name = `${shots}/products-${shot}`;
    await page.screenshot({ path: `${name}-1440.png` });
    await page.setViewportSize({ width: 960, height: 600 });
    await page.screenshot({ path: `${name}-960.png` });
    await page.setViewportSize({ width: 1440, height: 900 });
  }
  const { violations } = await new AxeBuilder({ page }).analyze();
  const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}

test('a product with variants is created and its stock adjusted', async ({ page }) => {
  const name = uniqueWord('Sandal ');
  const sku = uniqueWord('SKU').toUpperCase();
  await signIn(page, owner);
  await openFromSidebar(page, 'Products');
  await expect(page.getByRole('table', { name: 'Products table' })).toBeVisible();
  await page.getByRole('button', { name: 'Create product' }).first().click();
  const form = page.getByRole('dialog', { name: 'Create product' });
  await form.getByLabel('Name', { exact: false }).first().fill(name);
  await form.getByLabel('SKU').fill(sku);
  await form.getByLabel('Price').fill('3200');
  await form.getByLabel('Stock').fill('12');
  await form.getByLabel('Variant', { exact: true }).fill('Size 40|' + sku + '-40|3300|5');
  await form.getByRole('button', { name: 'Add variant' }).click();
  await form.getByLabel('Variant', { exact: true }).fill('a|b|1|2|3');
  await form.getByRole('button', { name: 'Add variant' }).click();
  await expect(form.getByText('A variant line has at most four fields: name|sku|price|stock.')).toBeVisible();
  await form.getByLabel('Variant', { exact: true }).fill('Size 42');
  await form.getByRole('button', { name: 'Add variant' }).click();
  await expect(form.getByText(`${sku}-VAR-2`)).toBeVisible();
  await form.getByRole('button', { name: 'Save product' }).click();

  await expect(page).toHaveURL(/\/app\/products\/[^/]+$/);
  await expect(page.getByRole('heading', { level: 2, name })).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Variants (2)' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Bulk edit prices' })).toBeVisible();

  await page.getByRole('button', { name: 'Update stock' }).click();
  const dialog = page.getByRole('dialog', { name: `Update stock: ${name}` });
  await dialog.getByLabel('Stock quantity').fill('5');
  await dialog.getByRole('button', { name: 'Save stock' }).click();
  await expect(toast(page, 'Stock updated')).toBeVisible();
  await expect(page.getByRole('complementary', { name: 'Product summary' })).toContainText('5 low');

  await page.reload();
  await expect(page.getByRole('complementary', { name: 'Product summary' })).toContainText('5 low');
  await page.goto(`/app/products?q=${encodeURIComponent(sku)}`);
  await expect(page.getByRole('table', { name: 'Products table' }).getByRole('link', { name })).toBeVisible();
  await expect(page.getByRole('table', { name: 'Products table' }).getByText('Low stock')).toBeVisible();
});

for (const scheme of ['light', 'dark'] as const) {
  test(`product screens pass axe (${scheme})`, async ({ page }) => {
    // Rows fade in; without motion axe reads their final colours.
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await signIn(page, owner);
    await openFromSidebar(page, 'Products');
    const first = page.getByRole('table', { name: 'Products table' }).getByRole('link').first();
    await expect(first).toBeVisible();
    await expectNoSeriousViolations(page);
    await page.goto('/app/products?q=SG-KIK-001');
    await page.getByRole('table', { name: 'Products table' }).getByRole('link').first().click();
    await expect(page.getByRole('complementary', { name: 'Product summary' })).toBeVisible();
    await expectNoSeriousViolations(page);
    await page.getByRole('button', { name: 'Bulk edit prices' }).click();
    await expect(page.getByRole('dialog', { name: /^Bulk edit variants/ })).toBeVisible();
    await expectNoSeriousViolations(page);
  });
}
