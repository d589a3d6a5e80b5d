import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signIn, signInAs, toast, uniqueWord } from './helpers';
import { seriousViolations } from './axe';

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
  expect(await seriousViolations(page)).toEqual([]);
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

test('variant prices and stock are edited in the bulk grid by keys and the fill handle', async ({ page, request }) => {
  const name = uniqueWord('Kikoi ');
  const sku = uniqueWord('KK').toUpperCase();
  const token = await apiToken(request, owner);
  const created = await apiCall<{ id: string }>(request, token, 'POST', '/products', {
    name,
    sku,
    unit_price: '1000.00',
    currency: 'KES',
    track_inventory: true,
    stock_quantity: 30,
    variants: ['S', 'M', 'L'].map((size, i) => ({ name: `Size ${size}`, sku: `${sku}-${size}`, unit_price: `${1000 + i * 100}.00`, stock_quantity: 10 })),
  });
  await signInAs(page, owner, `/app/products/${created.id}`);
  await page.getByRole('button', { name: 'Bulk edit prices' }).click();
  const dialog = page.getByRole('dialog', { name: `Bulk edit variants: ${name}` });
  const grid = dialog.getByRole('grid', { name: 'Variant prices and stock' });
  const cell = (row: number, col: number) => grid.locator(`[role="row"][aria-rowindex="${row + 2}"] [role="gridcell"][aria-colindex="${col + 1}"]`);

  // Prices by keys: type over the first, Enter carries the editor down the column.
  await cell(0, 1).click();
  await page.keyboard.type('1250');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('1350');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape'); // leaves the third price as it was
  await expect(dialog).toBeVisible();
  await expect(cell(2, 1)).toHaveText('1200');

  // Stock: set the first, then drag its fill handle down over the others.
  await cell(0, 2).click();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('4');
  await page.keyboard.press('Shift+Enter'); // at the top edge: stops editing, keeps the cell
  await expect(cell(0, 2)).toHaveAttribute('aria-selected', 'true');
  const handle = (await cell(0, 2).locator('.datagrid-fill').boundingBox())!;
  const target = (await cell(2, 2).boundingBox())!;
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 8 });
  await page.mouse.up();
  await expect(cell(2, 2)).toHaveText('4');

  // One undo takes back the whole fill, redo brings it back.
  await page.keyboard.press('Control+z');
  await expect(cell(1, 2)).toHaveText('10');
  await expect(cell(0, 2)).toHaveText('4');
  await page.keyboard.press('Control+Shift+z');
  await expect(cell(1, 2)).toHaveText('4');

  await dialog.getByRole('button', { name: 'Save changes' }).click();
  await expect(toast(page, '3 variants updated')).toBeVisible();
  await expect(dialog).toBeHidden();

  await page.reload();
  const rowOf = (size: string) => page.getByRole('row').filter({ hasText: `${sku}-${size}` });
  await expect(rowOf('S')).toContainText('1,250.00');
  await expect(rowOf('M')).toContainText('1,350.00');
  await expect(rowOf('L')).toContainText('1,200.00');
  for (const size of ['S', 'M', 'L']) await expect(rowOf(size).getByRole('cell').last()).toHaveText('4');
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
