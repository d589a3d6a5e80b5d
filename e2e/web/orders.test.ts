import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signIn, toast, uniquePhone, uniqueWord, type WireCustomer } from './helpers';
import { seriousViolations } from './axe';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');

test.describe.configure({ timeout: 90_000 });

// Screenshots for a visual check at both window sizes, kept outside the repository.
const shots = process.env.QUORVIA_SCREENSHOT_DIR;
let shot = 0;

async function expectNoSeriousViolations(page: Page) {
  if (shots) {
    shot += 1;
    const name = `${shots}/orders-${shot}`;
    await page.screenshot({ path: `${name}-1440.png` });
    await page.setViewportSize({ width: 960, height: 600 });
    await page.screenshot({ path: `${name}-960.png` });
    await page.setViewportSize({ width: 1440, height: 900 });
  }
  expect(await seriousViolations(page)).toEqual([]);
}

async function chooseStatus(page: Page, label: string, value: string, toastTitle: string) {
  await page.getByRole('complementary', { name: 'Order summary' }).getByLabel(label).selectOption(value);
  await expect(toast(page, toastTitle)).toBeVisible();
  await expect(page.getByRole('complementary', { name: 'Order summary' }).getByLabel(label)).toHaveValue(value);
}

test('an order for a customer moves to delivered, completed and paid, and shows on the profile', async ({ page, request }) => {
  const name = uniqueWord('Buyer ');
  const token = await apiToken(request, owner);
  const customer = await apiCall<WireCustomer>(request, token, 'POST', '/customers', { display_name: name, primary_phone: uniquePhone(), source: 'manual' });

  await signIn(page, owner);
  await openFromSidebar(page, 'Orders');
  await expect(page.getByRole('table', { name: 'Orders table' })).toBeVisible();
  await page.getByRole('button', { name: 'Create order' }).first().click();
  const form = page.getByRole('dialog', { name: 'Create order' });
  // The customer selector offers the most recently active customers; ours is the newest.
  await form.getByLabel('Customer').selectOption({ label: name });
  await expect(form.getByLabel('Product', { exact: true })).not.toHaveValue('');
  await form.getByRole('button', { name: 'Add product' }).click();
  await form.getByRole('button', { name: 'Add product' }).click();
  await form.getByLabel('Delivery fee').fill('200');
  await expect(form.getByLabel('Order totals')).toContainText('DeliveryKES 200');
  await form.getByLabel('Delivery address').fill('Moi Avenue 14, Nairobi');
  await form.getByRole('button', { name: 'Save order' }).click();

  await expect(page).toHaveURL(/\/app\/orders\/[^/]+$/);
  const heading = page.getByRole('heading', { level: 2, name: /^ORD-\d{4}-\d{6}$/ });
  await expect(heading).toBeVisible();
  const number = (await heading.textContent()) ?? '';
  await expect(page.getByText(`${name} · Order detail`)).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Line items (1)' })).toBeVisible();

  await chooseStatus(page, 'Order status', 'confirmed', 'Order confirmed');
  await chooseStatus(page, 'Payment status', 'paid', 'Payment paid');
  for (const step of ['preparing', 'ready', 'shipped', 'delivered']) {
    await chooseStatus(page, 'Fulfillment status', step, `Fulfillment ${step}`);
  }
  await chooseStatus(page, 'Order status', 'completed', 'Order completed');
  // A move the server refuses leaves the order as it was.
  await page.getByRole('complementary', { name: 'Order summary' }).getByLabel('Payment status').selectOption('unpaid');
  await expect(toast(page, 'Payment status change failed')).toBeVisible();
  await page.reload();
  await expect(page.getByRole('complementary', { name: 'Order summary' }).getByLabel('Payment status')).toHaveValue('paid');
  await expect(page.getByText(`${number} status changed to completed.`)).toBeVisible();

  const order = await apiCall<{ status: string; payment_status: string; fulfillment_status: string; grand_total: string }>(
    request,
    token,
    'GET',
    `/orders?search=${number}`,
  ).then((page) => (page as unknown as { items: { status: string; payment_status: string; fulfillment_status: string }[] }).items[0]);
  expect(order).toMatchObject({ status: 'completed', payment_status: 'paid', fulfillment_status: 'delivered' });

  await page.goto(`/app/customers?q=${encodeURIComponent(name)}`);
  await page.getByRole('link', { name, exact: true }).click();
  await expect(page.getByRole('link', { name: new RegExp(number) })).toBeVisible();
  expect(customer.id).not.toBe('');
});

for (const scheme of ['light', 'dark'] as const) {
  test(`order screens pass axe (${scheme})`, async ({ page }) => {
    // Rows fade in; without motion axe reads their final colours.
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await signIn(page, owner);
    await openFromSidebar(page, 'Orders');
    const firstOrder = page.getByRole('table', { name: 'Orders table' }).getByRole('link').first();
    await expect(firstOrder).toBeVisible();
    await expectNoSeriousViolations(page);
    await firstOrder.click();
    await expect(page.getByRole('complementary', { name: 'Order summary' })).toBeVisible();
    await expectNoSeriousViolations(page);
    await page.getByRole('button', { name: 'Edit order' }).click();
    await expect(page.getByRole('dialog', { name: /^Edit ORD-/ })).toBeVisible();
    await expectNoSeriousViolations(page);
  });
}
