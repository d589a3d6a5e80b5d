import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signIn, toast, uniquePhone, uniqueWord, type WireCustomer } from './helpers';
import { seriousViolations } from './axe';

test.describe.configure({ timeout: 90_000 });

const manager = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'manager');
const viewer = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'viewer');

type WireTicket = { id: string; ticket_number: string; version: number; status: string };

function ticketRows(page: Page) {
  return page.getByRole('table', { name: 'Tickets table' }).getByRole('row').filter({ has: page.getByRole('cell') });
}

/** A customer and, when asked, a ticket of this test's own. */
async function arrange(request: APIRequestContext, word: string, withTicket = false) {
  const token = await apiToken(request, manager);
  const customer = await apiCall<WireCustomer>(request, token, 'POST', '/customers', { display_name: `${word} Customer`, primary_phone: uniquePhone() });
  const ticket = withTicket
    ? await apiCall<WireTicket>(request, token, 'POST', '/tickets', { title: `${word} parcel`, customer_id: customer.id, priority: 'high' })
    : undefined;
  return { token, customer, ticket };
}

async function openCustomerProfile(page: Page, name: string) {
  await openFromSidebar(page, 'Customers');
  await page.getByRole('searchbox', { name: 'Search customers' }).fill(name);
  // The debounced search writes the address first; clicking before that would be undone by it.
  await expect(page).toHaveURL(/[?&]q=/);
  await expect(page.getByRole('table', { name: 'Customers table' }).getByRole('row').filter({ has: page.getByRole('cell') })).toHaveCount(1);
  await page.getByRole('link', { name, exact: true }).click();
  await expect(page).toHaveURL(/\/app\/customers\/[^/?]+$/);
  await expect(page.getByRole('heading', { name, level: 2 })).toBeVisible();
}

async function expectNoSeriousViolations(page: Page) {
  // Rows and screens fade in; contrast is measured once they have settled.
  await page.waitForTimeout(600);
  expect(await seriousViolations(page)).toEqual([]);
}

test('a ticket created from a customer moves through its statuses with a note and shows on the profile', async ({ page, request }) => {
  const word = uniqueWord('Tkt');
  const { customer } = await arrange(request, word);
  const name = customer.display_name;
  const title = `<b>${word}</b> torn sack`;

  await signIn(page, manager);
  await openCustomerProfile(page, name);
  const support = page.getByRole('region', { name: 'Support tickets' });
  await expect(support.getByText('This customer has no support tickets.')).toBeVisible();
  await support.getByRole('link', { name: 'New ticket' }).click();

  const form = page.getByRole('form', { name: 'New ticket' });
  await expect(form.getByLabel('Customer')).toHaveValue(customer.id);
  await form.getByLabel('Title').fill(title);
  await form.getByLabel('Description').fill('Two bags fine.\nOne torn at the seam.');
  await form.getByLabel('Priority').selectOption('urgent');
  await form.getByLabel('Category').selectOption('delivery_issue');
  await form.getByRole('button', { name: 'Create ticket' }).click();

  await expect(page).toHaveURL(/\/app\/tickets\/[^/]+$/);
  await expect(page.getByText(title, { exact: true }).first()).toBeVisible();
  const number = (await page.getByRole('heading', { name: /^TKT-\d+$/ }).textContent()) ?? '';
  expect(number).toMatch(/^TKT-\d{4,}$/);
  const panel = page.getByRole('complementary', { name: 'Ticket details' });
  await expect(panel.getByRole('link', { name })).toBeVisible();

  const transition = panel.getByLabel('Status transition');
  for (const next of ['in_progress', 'waiting_on_customer', 'in_progress']) {
    await transition.selectOption(next);
    await expect(toast(page, 'Status updated')).toBeVisible();
    await expect(panel.getByText(next.replaceAll('_', ' '), { exact: true })).toBeVisible();
  }

  const note = page.getByLabel('Internal ticket note');
  await note.fill('Courier <i>confirmed</i> pickup');
  await page.getByRole('button', { name: 'Add note' }).click();
  // The saved note, not the field (which still holds the text until the save has answered).
  await expect(page.getByRole('region', { name: 'Internal notes' }).getByRole('paragraph').filter({ hasText: 'Courier <i>confirmed</i> pickup' })).toBeVisible();
  await expect(note).toHaveValue('');

  await page.getByRole('button', { name: 'Resolve' }).click();
  await expect(toast(page, 'Ticket resolved')).toBeVisible();
  await page.getByRole('button', { name: 'Close', exact: true }).click();
  await expect(toast(page, 'Ticket closed')).toBeVisible();
  await expect(transition.locator('option')).toHaveText(['Choose next status', 'reopened']);
  await expect(page.getByRole('button', { name: 'Resolve' })).toHaveCount(0);
  await page.getByRole('button', { name: 'Reopen' }).click();
  await expect(toast(page, 'Ticket reopened')).toBeVisible();

  const activity = page.getByRole('region', { name: 'Activity' });
  await expect(activity.getByText('Status changed from closed to reopened.')).toBeVisible();
  await expect(activity.getByText('Note added', { exact: true })).toBeVisible();
  await expect(page.getByText('Two bags fine.')).toBeVisible();

  await panel.getByRole('link', { name }).click();
  await expect(page.getByRole('heading', { name, level: 2 })).toBeVisible();
  await expect(support.getByRole('link', { name: `${number}: ${title}` })).toBeVisible();
  await expect(support.getByText('reopened')).toBeVisible();
});

test('a change made elsewhere meanwhile is refused as a conflict and shown', async ({ page, request }) => {
  const word = uniqueWord('Stale');
  const { token, ticket } = await arrange(request, word, true);
  await signIn(page, manager);
  await openFromSidebar(page, 'Tickets');
  await page.getByRole('searchbox', { name: 'Search tickets' }).fill(word);
  await expect(page).toHaveURL(/[?&]q=/);
  await expect(ticketRows(page)).toHaveCount(1);
  await ticketRows(page).getByRole('link', { name: ticket!.ticket_number }).click();
  await expect(page.getByRole('heading', { name: ticket!.ticket_number })).toBeVisible();

  await apiCall(request, token, 'POST', `/tickets/${ticket!.id}/status`, { status: 'in_progress' });
  await page.getByRole('button', { name: 'Resolve' }).click();
  await expect(toast(page, 'Status not updated')).toContainText('This record was modified by another user. Reload the page and try again.');
  // The current copy is fetched, so the next try goes through.
  await expect(page.getByRole('complementary', { name: 'Ticket details' }).getByText('in progress', { exact: true })).toBeVisible();
  await page.getByRole('button', { name: 'Resolve' }).click();
  await expect(toast(page, 'Ticket resolved')).toBeVisible();
});

test('filters and the rows-per-page choice reach the server through the address', async ({ page }) => {
  await signIn(page, manager);
  await openFromSidebar(page, 'Tickets');
  await expect(ticketRows(page).first()).toBeVisible();
  await page.getByRole('combobox', { name: 'Status' }).click();
  await page.getByRole('option', { name: 'Waiting on customer' }).click();
  await expect(page).toHaveURL(/[?&]status=waiting_on_customer/);
  await expect(page.getByText('Loading…')).toHaveCount(0);
  await expect(ticketRows(page).locator('td:nth-child(4)').filter({ hasNotText: 'waiting on customer' })).toHaveCount(0);
  await page.getByRole('button', { name: 'Clear filters' }).first().click();

  const responses: string[] = [];
  page.on('request', (r) => r.url().includes('/api/v1/tickets?') && responses.push(r.url()));
  await page.getByRole('combobox', { name: 'Rows per page' }).click();
  await page.getByRole('option', { name: '10', exact: true }).click();
  await expect(page).toHaveURL(/[?&]size=10/);
  await expect(ticketRows(page)).toHaveCount(10);
  expect(responses.some((u) => u.includes('page_size=10'))).toBe(true);
  await expect(page.getByText(/^1–10 of \d+$/)).toBeVisible();
});

test('a viewer reads tickets without any way to change them', async ({ page, request }) => {
  const word = uniqueWord('View');
  const { ticket } = await arrange(request, word, true);
  await signIn(page, viewer);
  await openFromSidebar(page, 'Tickets');
  await expect(page.getByRole('button', { name: 'New ticket' })).toHaveCount(0);
  await page.getByRole('searchbox', { name: 'Search tickets' }).fill(word);
  await expect(page).toHaveURL(/[?&]q=/);
  await expect(ticketRows(page)).toHaveCount(1);
  await ticketRows(page).getByRole('link', { name: ticket!.ticket_number }).click();
  await expect(page.getByRole('heading', { name: ticket!.ticket_number })).toBeVisible();
  for (const label of ['Assign to me', 'Resolve', 'Close', 'Reopen', 'Add note']) {
    await expect(page.getByRole('button', { name: label, exact: true })).toHaveCount(0);
  }
  await expect(page.getByLabel('Status transition')).toHaveCount(0);
});

for (const scheme of ['light', 'dark'] as const) {
  test(`ticket list and detail pass axe (${scheme})`, async ({ page, request }) => {
    const { ticket } = await arrange(request, uniqueWord('Axe'), true);
    await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
    await signIn(page, manager);
    await openFromSidebar(page, 'Tickets');
    await expect(ticketRows(page).first()).toBeVisible();
    await page.getByRole('button', { name: 'New ticket' }).first().click();
    await expectNoSeriousViolations(page);
    await page.goto(`/app/tickets/${ticket!.id}`);
    await expect(page.getByRole('heading', { name: ticket!.ticket_number })).toBeVisible();
    await expectNoSeriousViolations(page);
  });
}
