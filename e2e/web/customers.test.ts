import { expect, test, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, openFromSidebar, signInAs, toast, uniquePhone, uniqueWord, type WireCustomer } from './helpers';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');
const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');
const viewer = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'viewer');

function table(page: Page) {
  return page.getByRole('table', { name: 'Customers table' });
}

function rows(page: Page) {
  return table(page).getByRole('row').filter({ has: page.getByRole('cell') });
}

function statusCells(page: Page) {
  return rows(page).locator('td:nth-child(2)');
}

function rowOf(page: Page, name: string) {
  return rows(page).filter({ has: page.getByRole('link', { name, exact: true }) });
}

async function openCustomers(page: Page) {
  await openFromSidebar(page, 'Customers');
  await expect(page).toHaveURL(/\/app\/customers$/);
  await expect(page.getByRole('heading', { name: 'Customers', exact: true, level: 2 })).toBeVisible();
  await expect(rows(page)).toHaveCount(8);
}

async function search(page: Page, text: string) {
  await page.getByRole('searchbox', { name: 'Search customers' }).fill(text);
  await expect(page).toHaveURL(new RegExp(`[?&]q=${encodeURIComponent(text).replace(/%20/g, '(\\+|%20)')}`));
}

/** A customer of this test's own, so writes never disturb the demo records other tests read. */
async function arrangeCustomer(request: Parameters<typeof apiToken>[0], name: string) {
  const token = await apiToken(request, owner);
  return apiCall<WireCustomer>(request, token, 'POST', '/customers', { display_name: name, primary_phone: uniquePhone(), source: 'manual' });
}

test.describe('customer list', () => {
  test('shows a page of eight with the total, and pages through the address query', async ({ page }) => {
    await signInAs(page, owner);
    await openCustomers(page);
    await expect(table(page).getByRole('columnheader')).toHaveText(['Customer', 'Status', 'Tags', 'Assigned agent', 'Value', 'Last interaction', 'Actions']);
    await expect(page.getByText(/^\d+ customers$/)).toBeVisible();
    const firstPage = await rows(page).getByRole('link').allTextContents();

    await expect(page.getByText(/^1 \/ \d+$/)).toBeVisible();
    await page.getByRole('button', { name: 'Next page' }).click();
    await expect(page).toHaveURL(/[?&]page=/);
    await expect(page.getByText(/^2 \/ \d+$/)).toBeVisible();
    await expect(rows(page)).toHaveCount(8);
    await expect(rows(page).getByRole('link').first()).not.toHaveText(firstPage[0] ?? '');
    const secondPage = await rows(page).getByRole('link').allTextContents();
    expect(secondPage.filter((name) => firstPage.includes(name))).toEqual([]);

    await page.getByRole('button', { name: 'Previous page' }).click();
    await expect(rows(page).getByRole('link')).toHaveText(firstPage);
  });

  test('searches through q, opens with q already set, and offers a way back from no match', async ({ page }) => {
    await signInAs(page, owner);
    await openCustomers(page);
    await search(page, 'Halima');
    await expect(page.getByText('Loading…')).toHaveCount(0);
    const names = rows(page).getByRole('link');
    await expect(names.first()).toContainText('Halima');
    await expect(names.filter({ hasNotText: 'Halima' })).toHaveCount(0);

    // The phone is searched too: take the first row's number and look it up.
    const phone = (await rows(page).first().locator('.customer-cell-phone').textContent()) ?? '';
    await search(page, phone.replace('+', ''));
    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page).first()).toContainText(phone);

    await page.goto('/app/customers?q=Wanjiru');
    await expect(page.getByRole('searchbox', { name: 'Search customers' })).toHaveValue('Wanjiru');
    await expect(rows(page).first()).toContainText('Wanjiru');

    await search(page, 'zz-no-such-customer');
    await expect(page.getByRole('heading', { name: 'No search results' })).toBeVisible();
    await expect(page.getByText('No customers matched your search. Try a different term.')).toBeVisible();
    await page.getByRole('button', { name: 'Clear filters' }).last().click();
    await expect(page).not.toHaveURL(/[?&]q=/);
    await expect(rows(page)).toHaveCount(8);
  });

  test('the status filter narrows the list; clearing it leaves "Include archived" as it was', async ({ page }) => {
    await signInAs(page, owner);
    await openCustomers(page);
    await page.getByRole('combobox', { name: 'Status' }).click();
    await expect(page.getByRole('option')).toHaveText(['All', 'Active', 'Lead', 'VIP', 'Inactive', 'Archived']);
    await page.getByRole('option', { name: 'VIP' }).click();
    await expect(page).toHaveURL(/[?&]status=vip/);
    await expect(page.getByText('Loading…')).toHaveCount(0);
    await expect(rows(page).first()).toBeVisible();
    await expect(statusCells(page).filter({ hasNotText: 'VIP' })).toHaveCount(0);

    const total = Number((await page.getByText(/^\d+ customers?$/).textContent())?.split(' ')[0]);
    await page.getByRole('checkbox', { name: 'Include archived' }).check();
    await expect(page.getByText('Loading…')).toHaveCount(0);
    await expect(page.getByRole('checkbox', { name: 'Include archived' })).toBeChecked();
    const withArchived = Number((await page.getByText(/^\d+ customers?$/).textContent())?.split(' ')[0]);
    expect(withArchived).toBeGreaterThanOrEqual(total);

    await page.getByRole('button', { name: 'Clear filters' }).click();
    await expect(page).not.toHaveURL(/status=/);
    await expect(page.getByRole('button', { name: 'Clear filters' })).toHaveCount(0);
    await expect(page.getByRole('checkbox', { name: 'Include archived' })).toBeChecked();
    await page.getByRole('combobox', { name: 'Status' }).click();
    await page.getByRole('option', { name: 'Archived' }).click();
    await expect(page).toHaveURL(/[?&]status=archived/);
    // Retried until the reloaded page replaces the earlier one.
    await expect(statusCells(page).filter({ hasNotText: 'Archived' })).toHaveCount(0);
    await expect(statusCells(page).first()).toHaveText('Archived');
  });

  test('tag and agent filters offer the workspace tags and team', async ({ page }) => {
    await signInAs(page, owner);
    await openCustomers(page);
    await page.getByRole('combobox', { name: 'Tag' }).click();
    await expect(page.getByRole('option', { name: 'Wholesale' })).toBeVisible();
    await page.keyboard.press('Escape');
    await page.getByRole('combobox', { name: 'Agent' }).click();
    await expect(page.getByRole('option', { name: `${agent.first_name} ${agent.last_name}` })).toBeVisible();
    await page.keyboard.press('Escape');
  });
});

test.describe('customer writes', () => {
  test('create: a blank first name is refused in the form; a valid one opens the new profile', async ({ page }) => {
    const name = uniqueWord('Created');
    const phone = uniquePhone();
    await signInAs(page, agent);
    await openCustomers(page);
    await page.getByRole('button', { name: 'Create customer' }).click();
    const form = page.getByRole('dialog', { name: 'Create customer' });
    await expect(form.getByText('New customer profile')).toBeVisible();
    await expect(form.getByLabel('Phone')).toHaveValue('+254 ');
    await form.getByRole('button', { name: 'Save customer' }).click();
    await expect(form.getByRole('alert')).toHaveText('First name is required.');

    await form.getByLabel('First name').fill(name);
    await form.getByLabel('Last name').fill('Tester');
    await form.getByLabel('Phone').fill(phone);
    await form.getByLabel('Email').fill(`${name.toLowerCase()}@mail.example`);
    await form.getByRole('button', { name: 'Save customer' }).click();

    await expect(toast(page, 'Customer created')).toContainText(`${name} Tester is now searchable.`);
    await expect(form).toHaveCount(0);
    await expect(page).toHaveURL(/\/app\/customers\/[^/]+$/);
    await expect(page.getByRole('heading', { name: `${name} Tester`, level: 2 })).toBeVisible();
    await expect(page.getByText(`${phone} · ${name.toLowerCase()}@mail.example`)).toBeVisible();
  });

  test('edit from the profile: the toast "Customer updated" and the new phone everywhere', async ({ page, request }) => {
    const name = uniqueWord('Edited');
    const created = await arrangeCustomer(request, name);
    const phone = uniquePhone();
    await signInAs(page, agent);
    await openCustomers(page);
    await search(page, name);
    await rowOf(page, name).getByRole('link', { name }).click();
    await expect(page.getByRole('heading', { name, level: 2 })).toBeVisible();

    await page.getByRole('button', { name: 'Edit customer' }).click();
    const form = page.getByRole('dialog', { name: 'Edit customer' });
    await expect(form.getByText(created.primary_phone ?? '', { exact: true })).toBeVisible();
    await expect(form.getByLabel('First name')).toHaveValue(name);
    await form.getByLabel('Email').fill('not-an-address@nowhere');
    await form.getByRole('button', { name: 'Save customer' }).click();
    await expect(form.getByRole('alert')).toHaveText('Enter a valid email address.');
    await expect(toast(page, 'Customer not saved')).toContainText('Enter a valid email address.');

    await form.getByLabel('Email').fill('');
    // Typed the local way, with the country code and no plus: stored normalised.
    await form.getByLabel('Phone').fill(`${phone.slice(1, 4)} ${phone.slice(4, 7)} ${phone.slice(7)}`);
    await form.getByRole('button', { name: 'Save customer' }).click();
    await expect(toast(page, 'Customer updated')).toBeVisible();
    await expect(form).toHaveCount(0);
    await expect(page.getByRole('main').getByText(phone, { exact: true }).first()).toBeVisible();

    const token = await apiToken(request, owner);
    const stored = await apiCall<WireCustomer>(request, token, 'GET', `/customers/${created.id}`);
    expect(stored.primary_phone).toBe(phone);
    expect(stored.version).toBe(created.version + 1);
  });

  test('notes: "Add note" waits for text, adds the note and clears the box', async ({ page, request }) => {
    const name = uniqueWord('Noted');
    await arrangeCustomer(request, name);
    await signInAs(page, agent);
    await openCustomers(page);
    await search(page, name);
    await rowOf(page, name).getByRole('button', { name: 'Row actions' }).click();
    await page.getByRole('menuitem', { name: 'Open profile' }).click();

    const notes = page.getByRole('region', { name: 'Customer notes' });
    await expect(notes.getByText('No notes yet.')).toBeVisible();
    const box = notes.getByLabel('Add a customer note');
    await expect(box).toHaveAttribute('placeholder', 'Add an internal note about this customer…');
    await expect(notes.getByRole('button', { name: 'Add note' })).toBeDisabled();
    await box.fill('   ');
    await expect(notes.getByRole('button', { name: 'Add note' })).toBeDisabled();
    const body = 'Wants delivery <b>before</b> noon & pays by M-Pesa';
    await box.fill(`  ${body}  `);
    await notes.getByRole('button', { name: 'Add note' }).click();
    await expect(toast(page, 'Note added')).toBeVisible();
    await expect(box).toHaveValue('');
    await expect(notes.getByText(body, { exact: true })).toBeVisible();
    await expect(notes.locator('b')).toHaveCount(0);
  });

  test('archive and restore from the list, each behind its confirmation', async ({ page, request }) => {
    const name = uniqueWord('Archived');
    await arrangeCustomer(request, name);
    await signInAs(page, owner);
    await openCustomers(page);
    await search(page, name);
    await expect(rows(page)).toHaveCount(1);

    await rowOf(page, name).getByRole('button', { name: 'Row actions' }).click();
    await expect(page.getByRole('menuitem', { name: 'Restore' })).toHaveAttribute('aria-disabled', 'true');
    await page.getByRole('menuitem', { name: 'Archive' }).click();
    let confirm = page.getByRole('dialog', { name: `Archive ${name}?` });
    await expect(confirm).toContainText('Archived customers will not appear in active lists. You can restore them at any time.');
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await expect(confirm).toHaveCount(0);
    await expect(rowOf(page, name).getByRole('cell').nth(1)).not.toHaveText('Archived');

    await rowOf(page, name).getByRole('button', { name: 'Row actions' }).click();
    await page.getByRole('menuitem', { name: 'Archive' }).click();
    confirm = page.getByRole('dialog', { name: `Archive ${name}?` });
    await confirm.getByRole('button', { name: 'Archive' }).click();
    await expect(toast(page, 'Customer archived')).toBeVisible();
    await expect(confirm).toHaveCount(0);
    await expect(page.getByRole('heading', { name: 'No search results' })).toBeVisible();

    await page.getByRole('checkbox', { name: 'Include archived' }).check();
    await expect(rowOf(page, name).getByRole('cell').nth(1)).toHaveText('Archived');
    await rowOf(page, name).getByRole('button', { name: 'Row actions' }).click();
    await expect(page.getByRole('menuitem', { name: 'Archive' })).toHaveAttribute('aria-disabled', 'true');
    await page.getByRole('menuitem', { name: 'Restore' }).click();
    confirm = page.getByRole('dialog', { name: `Restore ${name}?` });
    await expect(confirm).toContainText('Restoring this customer will make them visible in active lists again.');
    await confirm.getByRole('button', { name: 'Restore' }).click();
    await expect(toast(page, 'Customer restored')).toBeVisible();
    await expect(rowOf(page, name).getByRole('cell').nth(1)).not.toHaveText('Archived');
  });

  test('archive from the profile uses its own wording and flips the button to restore', async ({ page, request }) => {
    const name = uniqueWord('Shelved');
    await arrangeCustomer(request, name);
    await signInAs(page, owner);
    await openCustomers(page);
    await search(page, name);
    await rowOf(page, name).getByRole('link', { name }).click();
    await page.getByRole('button', { name: 'Archive customer' }).click();
    const confirm = page.getByRole('dialog', { name: `Archive ${name}?` });
    await expect(confirm).toContainText('Archived customers are hidden from active lists. You can restore them at any time.');
    await confirm.getByRole('button', { name: 'Archive' }).click();
    await expect(toast(page, 'Customer archived')).toBeVisible();
    await expect(page.getByRole('complementary', { name: 'Customer profile' }).getByText('Archived', { exact: true })).toBeVisible();
    await page.getByRole('button', { name: 'Restore customer' }).click();
    await page.getByRole('dialog', { name: `Restore ${name}?` }).getByRole('button', { name: 'Restore' }).click();
    await expect(toast(page, 'Customer restored')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Archive customer' })).toBeVisible();
  });

  test('a tag and an agent set on the profile are saved, and the tag filter finds the customer', async ({ page, request }) => {
    const name = uniqueWord('Tagged');
    const created = await arrangeCustomer(request, name);
    const agentName = `${agent.first_name} ${agent.last_name}`;
    await signInAs(page, owner);
    await openCustomers(page);
    await search(page, name);
    await rowOf(page, name).getByRole('link', { name }).click();
    await page.getByRole('group', { name: 'Tags' }).getByRole('button', { name: 'Wholesale' }).click();
    await expect(toast(page, 'Tags updated')).toBeVisible();
    await page.getByRole('combobox', { name: 'Assigned agent' }).selectOption({ label: agentName });
    await expect(toast(page, 'Agent assignment updated')).toBeVisible();

    const token = await apiToken(request, owner);
    const stored = await apiCall<WireCustomer & { tag_ids: string[]; assigned_membership_id: string | null }>(
      request, token, 'GET', `/customers/${created.id}`);
    expect(stored.tag_ids).toHaveLength(1);
    expect(stored.assigned_membership_id).not.toBeNull();

    await page.goto(`/app/customers?q=${encodeURIComponent(name)}`);
    await page.getByRole('combobox', { name: 'Tag' }).click();
    await page.getByRole('option', { name: 'Wholesale' }).click();
    await expect(page).toHaveURL(/[?&]tag=/);
    await expect(rowOf(page, name)).toHaveCount(1);
    await expect(rowOf(page, name)).toContainText(agentName);
  });
});

test.describe('customer detail', () => {
  test('shows the profile and its sections', async ({ page, request }) => {
    const name = uniqueWord('Profiled');
    const created = await arrangeCustomer(request, name);
    await signInAs(page, owner);
    await openCustomers(page);
    await search(page, name);
    await rowOf(page, name).getByRole('link', { name }).click();
    await expect(page).toHaveURL(new RegExp(`/app/customers/${created.id}$`));
    await expect(page.getByRole('heading', { name, level: 2 })).toBeVisible();
    const profile = page.getByRole('complementary', { name: 'Customer profile' });
    for (const fact of ['Total spent', 'Orders', 'Open tickets', 'Last interaction']) await expect(profile.getByText(fact, { exact: true })).toBeVisible();
    await expect(profile.getByRole('combobox', { name: 'Assigned agent' })).toHaveValue('');
    for (const section of ['Profile details', 'Customer notes', 'Conversations', 'Orders', 'Support tickets', 'Recent messages']) {
      await expect(page.getByRole('heading', { name: section, exact: true, level: 3 })).toBeVisible();
    }
    await expect(page.getByText('This customer has no conversation history.')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Wholesale' })).toHaveAttribute('aria-pressed', 'false');

    await page.getByRole('link', { name: 'Customers', exact: true }).last().click();
    await expect(page).toHaveURL(/\/app\/customers(\?.*)?$/);
  });

  test('an unknown id shows "Customer not found" with the way back', async ({ page }) => {
    await signInAs(page, owner);
    await openCustomers(page);
    await page.evaluate(() => {
      window.history.pushState({}, '', '/app/customers/no-such-customer');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await expect(page.getByRole('heading', { name: 'Customer not found' })).toBeVisible();
    await expect(page.getByText('This customer record does not exist or has been removed.')).toBeVisible();
    await page.getByRole('link', { name: 'Back to customers' }).click();
    await expect(page).toHaveURL(/\/app\/customers$/);
    await expect(rows(page)).toHaveCount(8);
  });

  test('HTML in a name and a note is shown as text and never run', async ({ page, request }) => {
    const word = uniqueWord('Markup');
    const name = `<img src=x onerror="window.__ran=1">${word} <b>bold</b>`;
    const created = await arrangeCustomer(request, name);
    const token = await apiToken(request, owner);
    await apiCall(request, token, 'POST', `/customers/${created.id}/notes`, { body: '<script>window.__ran=2</script>note' });
    await signInAs(page, owner);
    await openCustomers(page);
    await search(page, word);
    await expect(rows(page).getByRole('link', { name, exact: true })).toBeVisible();
    await rows(page).getByRole('link', { name, exact: true }).click();
    await expect(page.getByRole('heading', { name, level: 2 })).toBeVisible();
    await expect(page.getByText('<script>window.__ran=2</script>note', { exact: true })).toBeVisible();
    await expect(page.getByRole('main').locator('img, b, script')).toHaveCount(0);
    expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
  });
});

test.describe('a viewer', () => {
  test('reads customers but gets no way to change them', async ({ page, request }) => {
    const name = uniqueWord('Viewed');
    await arrangeCustomer(request, name);
    await signInAs(page, viewer);
    await openCustomers(page);
    await expect(page.getByRole('button', { name: 'Create customer' })).toHaveCount(0);
    await search(page, name);
    await rowOf(page, name).getByRole('button', { name: 'Row actions' }).click();
    await expect(page.getByRole('menuitem')).toHaveText(['Open profile']);
    await page.getByRole('menuitem', { name: 'Open profile' }).click();
    await expect(page.getByRole('heading', { name, level: 2 })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Edit customer' })).toHaveCount(0);
    await expect(page.getByRole('button', { name: /Archive customer|Restore customer/ })).toHaveCount(0);
    await expect(page.getByLabel('Add a customer note')).toHaveCount(0);
    await expect(page.getByRole('combobox', { name: 'Assigned agent' })).toHaveCount(0);
    await expect(page.getByRole('complementary', { name: 'Customer profile' }).getByText('Unassigned')).toBeVisible();
  });
});
