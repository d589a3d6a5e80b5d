import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, signInAs, uniquePhone, uniqueWord, type WireCustomer } from './helpers';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');
const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');
const viewer = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'viewer');

function rows(page: Page) {
  return page.getByRole('table', { name: 'Audit events' }).getByRole('row').filter({ has: page.getByRole('cell') });
}

/** The agent creates, edits, notes and the owner archives one customer: the server records each write. */
async function arrangeHistory(request: APIRequestContext) {
  const name = uniqueWord('Audited');
  const firstPhone = uniquePhone();
  const secondPhone = uniquePhone();
  const agentToken = await apiToken(request, agent);
  const created = await apiCall<WireCustomer>(request, agentToken, 'POST', '/customers', {
    display_name: name,
    primary_phone: firstPhone,
    source: 'manual',
  });
  await apiCall(request, agentToken, 'PATCH', `/customers/${created.id}`, { primary_phone: secondPhone, expected_version: created.version });
  await apiCall(request, agentToken, 'POST', `/customers/${created.id}/notes`, { body: 'Asked for the wholesale price list.' });
  await apiCall(request, await apiToken(request, owner), 'POST', `/customers/${created.id}/archive`);
  return { name, id: created.id, firstPhone, secondPhone };
}

async function openAuditLog(page: Page) {
  await page.goto('/app/audit');
  await expect(page.getByRole('heading', { name: 'Audit log', level: 2 })).toBeVisible();
  await expect(page.getByText('Read-only record of significant actions. Events are immutable and append-only.')).toBeVisible();
}

test('the audit log lists the server-recorded writes newest first and filters them', async ({ page, request }) => {
  const history = await arrangeHistory(request);
  await signInAs(page, owner);
  await openAuditLog(page);
  await page.getByRole('searchbox', { name: 'Search audit log' }).fill(history.name);
  // Enabled demo automations record their own runs on this customer; only its own events are counted.
  await page.getByRole('combobox', { name: 'Entity' }).click();
  await page.getByRole('option', { name: 'Customer', exact: true }).click();
  await expect(page.getByText('4 events', { exact: true })).toBeVisible();
  await expect(rows(page).locator('code')).toHaveText(['customer.archived', 'customer.note_added', 'customer.updated', 'customer.created']);
  await expect(rows(page).first()).toContainText(`Customer, ${history.name}`);
  await expect(rows(page).first()).toContainText(`Customer ${history.name} was archived.`);
  await expect(rows(page).first()).toContainText(`${owner.first_name} ${owner.last_name}`);
  await expect(rows(page).first()).toContainText('warning');
  await expect(rows(page).last()).toContainText(`${agent.first_name} ${agent.last_name}`);

  await page.getByRole('combobox', { name: 'Severity' }).click();
  await page.getByRole('option', { name: 'Warning' }).click();
  await expect(page.getByText('1 event', { exact: true })).toBeVisible();
  await expect(rows(page).locator('code')).toHaveText(['customer.archived']);

  await page.getByRole('button', { name: 'Clear filters' }).click();
  await expect(page.getByRole('searchbox', { name: 'Search audit log' })).toHaveValue('');
  await expect(page.getByRole('button', { name: 'Clear filters' })).toHaveCount(0);

  await page.getByRole('searchbox', { name: 'Search audit log' }).fill(history.name);
  await page.getByRole('combobox', { name: 'Entity' }).click();
  await page.getByRole('option', { name: 'Order', exact: true }).click();
  await expect(page.getByRole('heading', { name: 'No audit events match the current filters' })).toBeVisible();
  await expect(page.getByText('Audit records are read-only and cannot be edited or deleted from this UI.')).toBeVisible();
});

test('an event page shows the reference, the field changes and only safe metadata', async ({ page, request }) => {
  const history = await arrangeHistory(request);
  await signInAs(page, owner);
  await openAuditLog(page);
  await page.getByRole('searchbox', { name: 'Search audit log' }).fill(`${history.name} was updated`);
  await expect(rows(page)).toHaveCount(1);
  await rows(page).getByRole('link', { name: /^Open audit event / }).click();

  await expect(page).toHaveURL(/\/app\/audit\/[^/]+$/);
  await expect(page.getByRole('heading', { name: `Customer ${history.name} was updated.`, level: 2 })).toBeVisible();
  await expect(page.getByText('Read-only immutable audit event.')).toBeVisible();
  const summary = page.getByRole('region', { name: 'Event summary' });
  await expect(summary.getByText('customer.updated', { exact: true })).toBeVisible();
  await expect(summary.getByText(history.name, { exact: true })).toBeVisible();
  await expect(summary.getByText(history.id, { exact: true })).toBeVisible();
  const reference = page.getByRole('region', { name: 'Event reference' });
  await expect(reference.getByText(`${agent.first_name} ${agent.last_name}`, { exact: true })).toBeVisible();

  const changes = page.getByRole('table', { name: 'Audit event field changes' });
  await expect(changes.getByRole('columnheader')).toHaveText(['Field', 'Before', 'After']);
  await expect(changes.getByRole('row').filter({ has: page.getByRole('cell') })).toHaveText([
    new RegExp(`primary_phone\\s*\\${history.firstPhone}\\s*\\${history.secondPhone}`),
  ]);
  const metadata = page.getByRole('table', { name: 'Audit event metadata' });
  await expect(metadata.getByRole('row').filter({ has: page.getByRole('cell') })).toHaveText([/version\s*2/]);

  // The page is read-only: nothing on it edits or deletes the event.
  await expect(page.getByRole('main').getByRole('button')).toHaveCount(0);
  await expect(page.getByRole('main').getByRole('textbox')).toHaveCount(0);

  await page.getByRole('link', { name: 'Audit log' }).click();
  await expect(page).toHaveURL(/\/app\/audit$/);
});

test('an event id that is not held shows "Event not found"', async ({ page }) => {
  await signInAs(page, owner);
  await page.goto('/app/audit/no-such-event');
  await expect(page.getByRole('heading', { name: 'Event not found' })).toBeVisible();
  await expect(page.getByText('This audit event does not exist or is not currently loaded.')).toBeVisible();
  await page.getByRole('link', { name: 'Back to audit log' }).click();
  await expect(page).toHaveURL(/\/app\/audit$/);
  await expect(rows(page).first()).toBeVisible();
});

test('a viewer, without audit.view, gets the restricted state and no events', async ({ page }) => {
  const sent: string[] = [];
  page.on('request', (r) => (new URL(r.url()).pathname === '/api/v1/audit' ? sent.push(r.url()) : undefined));
  await signInAs(page, viewer);
  await page.goto('/app/audit');
  await expect(page.getByRole('heading', { name: 'Access restricted' })).toBeVisible();
  await expect(page.getByRole('table', { name: 'Audit events' })).toHaveCount(0);
  expect(sent).toEqual([]);
});
