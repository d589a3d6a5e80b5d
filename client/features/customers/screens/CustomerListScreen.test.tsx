import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { customersManifest } from '../manifest';
import { DEFAULT_CUSTOMER_FILTERS } from '../model';
import { CustomerDetailScreen } from './CustomerDetailScreen';
import { CustomerListScreen } from './CustomerListScreen';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';

const wireCustomer = (id: string, name: string, over: Record<string, unknown> = {}) => ({
  id,
  version: 1,
  display_name: name,
  primary_phone: `+2547000000${id.slice(-2)}`,
  primary_email: null,
  lifecycle_status: 'active',
  is_archived: false,
  tag_ids: [],
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-02T00:00:00Z',
  ...over,
});

const hostile = '<img src=x onerror="alert(1)"><script>alert(2)</script>';

function serveCustomers(items = [wireCustomer('c-01', 'Amina Otieno'), wireCustomer('c-02', hostile)]) {
  return serveApi({
    'GET /api/v1/customers': (call) =>
      json({ items: call.path.includes('search=zzz') ? [] : items, total: call.path.includes('search=zzz') ? 0 : items.length, page: 1, page_size: 8, pages: 1 }),
    'GET /api/v1/tags': () => json([{ id: 't-1', name: 'VIP <b>', color_token: '#d99a14' }]),
    'GET /api/v1/team': () => json([{ membership_id: 'm-1', display_name: 'Grace Njeri', status: 'active' }]),
    'PATCH /api/v1/customers/c-01': () => json({ detail: 'display_name too long' }, 422),
  });
}

const screens = { '/app/customers': <CustomerListScreen />, '/app/customers/:customerId': <CustomerDetailScreen /> };
const ALL = ['customers.view', 'customers.create', 'customers.edit', 'customers.archive', 'customers.assign'] as const;

// As at start-up, the reset between tests clears this feature's fields.
useAppStore.registerWorkspaceFields(customersManifest.resetFields ?? []);

beforeEach(() => {
  useAppStore.getState().resetWorkspace();
  useAppStore.setState({ customerFilters: { ...DEFAULT_CUSTOMER_FILTERS }, toast: undefined });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('customer list', () => {
  it('lists the page, shows markup in names as text, and counts the customers', async () => {
    signInWith([...ALL]);
    serveCustomers();
    renderAt('/app/customers', screens);
    expect(await screen.findByRole('link', { name: 'Amina Otieno' })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: hostile })).toBeInTheDocument();
    expect(document.querySelector('script, img[src="x"]')).toBeNull();
    expect(screen.getByText('2 customers')).toBeInTheDocument();
    expect(screen.getByRole('table', { name: 'Customers table' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Create customer/ })).toBeInTheDocument();
  });

  it('searches at once when opened with q, and writes typed search into q', async () => {
    signInWith([...ALL]);
    const fake = serveCustomers();
    renderAt('/app/customers?q=amina&status=vip', screens);
    await screen.findByRole('link', { name: 'Amina Otieno' });
    expect(fake.calls.find((c) => c.path.startsWith('/api/v1/customers?'))?.path).toBe(
      '/api/v1/customers?search=amina&lifecycle_status=vip&page=1&page_size=8',
    );
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search customers' }), { target: { value: 'zzz' } });
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/customers?q=zzz&status=vip'));
    expect(await screen.findByText('No search results')).toBeInTheDocument();
    expect(screen.getByText('No customers matched your search. Try a different term.')).toBeInTheDocument();
  });

  it('clears the search and filters but keeps "Include archived"', async () => {
    signInWith([...ALL]);
    const fake = serveCustomers();
    renderAt('/app/customers?status=lead&tag=t-1', screens);
    await screen.findByRole('link', { name: 'Amina Otieno' });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Include archived' }));
    await waitFor(() => expect(fake.calls.at(-1)?.path).toContain('include_archived=true'));
    fireEvent.click(screen.getAllByRole('button', { name: 'Clear filters' })[0]!);
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent(/^\/app\/customers\?archived=true$/));
    await waitFor(() => expect(fake.calls.at(-1)?.path).toBe('/api/v1/customers?include_archived=true&page=1&page_size=8'));
    expect(screen.getByRole('checkbox', { name: 'Include archived' })).toBeChecked();
  });

  describe('every filter change drops the page in the address and the store alike', () => {
    // Radix selects measure and scroll, which jsdom does not do.
    beforeEach(() => {
      Element.prototype.scrollIntoView ??= () => undefined;
      Element.prototype.hasPointerCapture ??= () => false;
      Element.prototype.releasePointerCapture ??= () => undefined;
    });

    const choose = async (trigger: HTMLElement, option: string) => {
      fireEvent.keyDown(trigger, { key: 'Enter' });
      fireEvent.click(await screen.findByRole('option', { name: option }));
    };
    const select = (name: string) => screen.getByRole('combobox', { name });

    it.each([
      ['search', () => fireEvent.change(screen.getByRole('searchbox', { name: 'Search customers' }), { target: { value: 'ami' } }), 'search=ami&'],
      ['status', () => choose(select('Status'), 'VIP'), 'lifecycle_status=vip&'],
      ['tag', () => choose(select('Tag'), 'VIP <b>'), 'tag_id=t-1&'],
      ['agent', () => choose(select('Agent'), 'Grace Njeri'), 'assigned_membership_id=m-1&'],
      ['include archived', () => fireEvent.click(screen.getByRole('checkbox', { name: 'Include archived' })), 'include_archived=true&'],
    ])('%s, then the pager moves on from page 1', async (_name, change, sent) => {
      signInWith([...ALL]);
      const many = Array.from({ length: 8 }, (_, i) => wireCustomer(`c-${10 + i}`, `Customer ${i}`));
      const fake = serveApi({
        'GET /api/v1/customers': () => json({ items: many, total: 40, page: 1, page_size: 8, pages: 5 }),
        'GET /api/v1/tags': () => json([{ id: 't-1', name: 'VIP <b>', color_token: '#d99a14' }]),
        'GET /api/v1/team': () => json([{ membership_id: 'm-1', display_name: 'Grace Njeri', status: 'active' }]),
      });
      const lastList = () => fake.calls.filter((c) => c.path.startsWith('/api/v1/customers?')).at(-1)?.path;
      renderAt('/app/customers?page=2', screens);
      await waitFor(() => expect(lastList()).toBe('/api/v1/customers?page=3&page_size=8'));
      await screen.findByRole('link', { name: 'Customer 0' });
      await waitFor(() => expect(useAppStore.getState().teamMembers).toHaveLength(1));
      await change();
      await waitFor(() => expect(lastList()).toBe(`/api/v1/customers?${sent}page=1&page_size=8`));
      expect(screen.getByTestId('location')).not.toHaveTextContent('page=');
      expect(useAppStore.getState().customerFilters.page).toBe(1);
      await waitFor(() => expect(screen.getByRole('button', { name: 'Next page' })).toBeEnabled());
      fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
      await waitFor(() => expect(lastList()).toBe(`/api/v1/customers?${sent}page=2&page_size=8`));
      expect(screen.getByTestId('location')).toHaveTextContent('page=1');
    });

    it('"Rows per page" sets the page size, back on page 1', async () => {
      signInWith([...ALL]);
      const fake = serveCustomers();
      const lastList = () => fake.calls.filter((c) => c.path.startsWith('/api/v1/customers?')).at(-1)?.path;
      renderAt('/app/customers?page=2', screens);
      await screen.findByRole('link', { name: 'Amina Otieno' });
      await choose(screen.getByRole('combobox', { name: 'Rows per page' }), '50');
      await waitFor(() => expect(lastList()).toBe('/api/v1/customers?page=1&page_size=50'));
      expect(screen.getByTestId('location')).toHaveTextContent('/app/customers?size=50');
      expect(useAppStore.getState().customerFilters).toMatchObject({ page: 1, pageSize: 50 });
    });
  });

  it('shows the table error with its retry when the load fails', async () => {
    signInWith([...ALL]);
    let fail = true;
    serveApi({
      'GET /api/v1/customers': () => (fail ? json({ detail: 'boom' }, 500) : json({ items: [wireCustomer('c-01', 'Amina Otieno')], total: 1 })),
    });
    renderAt('/app/customers', screens);
    expect(await screen.findByText('Failed to load customers')).toBeInTheDocument();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('link', { name: 'Amina Otieno' })).toBeInTheDocument();
  });

  it('shows the restricted state and loads nothing without customers.view', async () => {
    signInWith([]);
    const fake = serveCustomers();
    renderAt('/app/customers', screens);
    expect(screen.getByText("You don't have permission to view customers.")).toBeInTheDocument();
    await act(async () => undefined);
    expect(fake.calls).toHaveLength(0);
  });
});

describe('customer form', () => {
  it('shows validation in the form and a server refusal with its message, keeping what was typed', async () => {
    signInWith([...ALL]);
    serveCustomers();
    renderAt('/app/customers/c-01', screens);
    await act(async () => {
      await useAppStore.getState().loadCustomers();
    });
    fireEvent.click(await screen.findByRole('button', { name: /Edit customer/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit customer' });
    const first = within(dialog).getByRole('textbox', { name: /First name/ });
    fireEvent.change(first, { target: { value: ' ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save customer' }));
    expect(await within(dialog).findByText('First name is required.')).toBeInTheDocument();

    fireEvent.change(first, { target: { value: 'A'.repeat(300) } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save customer' }));
    expect(await within(dialog).findByText('API error 422: display_name too long')).toBeInTheDocument();
    expect(first).toHaveValue('A'.repeat(300));
  });

  it('sends every field of a new customer and then its opening note', async () => {
    signInWith([...ALL]);
    const created = wireCustomer('c-09', 'Zawadi Mwangi');
    const fake = serveApi({
      'GET /api/v1/customers': () => json({ items: [], total: 0, page: 1, page_size: 8, pages: 0 }),
      'GET /api/v1/tags': () => json([{ id: 't-1', name: 'VIP', color_token: '#d99a14' }]),
      'GET /api/v1/team': () => json([{ membership_id: 'm-1', display_name: 'Grace Njeri', status: 'active' }]),
      'POST /api/v1/customers': () => json(created, 201),
      'POST /api/v1/customers/c-09/notes': () => json({ ...created, notes: [{ id: 'n-1', body: 'Met at the fair', created_at: '2026-01-01T00:00:00Z' }] }, 201),
    });
    renderAt('/app/customers', screens);
    fireEvent.click(await screen.findByRole('button', { name: /Create customer/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Create customer' });
    await waitFor(() => expect(within(dialog).getByRole('checkbox', { name: 'VIP' })).toBeInTheDocument());
    fireEvent.change(within(dialog).getByRole('textbox', { name: /First name/ }), { target: { value: 'Zawadi' } });
    fireEvent.change(within(dialog).getByRole('textbox', { name: /Last name/ }), { target: { value: 'Mwangi' } });
    fireEvent.change(within(dialog).getByRole('textbox', { name: /Phone/ }), { target: { value: '+254 712 345 678' } });
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Status' }), { target: { value: 'active' } });
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Assigned agent' }), { target: { value: 'm-1' } });
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'VIP' }));
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Opening note' }), { target: { value: 'Met at the fair' } });
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Value' }), { target: { value: 'Nakuru' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save customer' }));
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/customers/c-09'));
    expect(fake.calls.find((c) => c.method === 'POST' && c.path === '/api/v1/customers')?.body).toEqual({
      display_name: 'Zawadi Mwangi',
      primary_phone: '+254 712 345 678',
      primary_email: null,
      lifecycle_status: 'active',
      assigned_membership_id: 'm-1',
      tag_ids: ['t-1'],
      custom_fields: [{ label: 'City', value: 'Nakuru' }],
      source: 'manual',
    });
    expect(fake.calls.find((c) => c.path === '/api/v1/customers/c-09/notes')?.body).toEqual({ body: 'Met at the fair' });
  });

  it('keeps one empty custom field row when the only one is removed', async () => {
    signInWith([...ALL]);
    serveCustomers();
    renderAt('/app/customers', screens);
    fireEvent.click(await screen.findByRole('button', { name: /Create customer/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Create customer' });
    expect(within(dialog).getByRole('textbox', { name: 'Label' })).toHaveValue('City');
    expect(within(dialog).getByRole('textbox', { name: /Phone/ })).toHaveValue('+254 ');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove custom field 1' }));
    expect(within(dialog).getAllByRole('textbox', { name: 'Label' })).toHaveLength(1);
    expect(within(dialog).getByRole('textbox', { name: 'Label' })).toHaveValue('');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close customer form' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('customer detail', () => {
  it('says "Customer not found" for an id the store does not hold', () => {
    signInWith([...ALL]);
    serveCustomers();
    renderAt('/app/customers/nope', screens);
    expect(screen.getByText('Customer not found')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Back to customers' })).toHaveAttribute('href', '/app/customers');
  });

  it('shows the profile to a viewer without any way to change it', async () => {
    signInWith(['customers.view'], 'viewer');
    serveCustomers([wireCustomer('c-01', 'Amina Otieno', { primary_email: 'amina@example.test', notes: [{ id: 'n-1', body: hostile, created_at: '2026-01-01T00:00:00Z' }] })]);
    renderAt('/app/customers/c-01', screens);
    await act(async () => {
      await useAppStore.getState().loadCustomers();
    });
    expect(screen.getByRole('heading', { name: 'Amina Otieno' })).toBeInTheDocument();
    expect(screen.getByText('+254700000001 · amina@example.test')).toBeInTheDocument();
    expect(screen.getByText(hostile)).toBeInTheDocument();
    for (const name of [/Edit customer/, /Archive customer/, 'Add note']) {
      expect(screen.queryByRole('button', { name })).toBeNull();
    }
    expect(screen.queryByRole('combobox', { name: 'Assigned agent' })).toBeNull();
    expect(screen.getByText('Unassigned')).toBeInTheDocument();
  });

  it('sends a tag toggled and an agent chosen on the profile through the update', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/customers': () => json({ items: [wireCustomer('c-01', 'Amina Otieno')], total: 1 }),
      'GET /api/v1/tags': () => json([{ id: 't-1', name: 'VIP', color_token: '#d99a14' }]),
      'GET /api/v1/team': () => json([{ membership_id: 'm-1', display_name: 'Grace Njeri', status: 'active' }]),
      'PATCH /api/v1/customers/c-01': (call) => json({ ...wireCustomer('c-01', 'Amina Otieno'), ...(call.body as object), version: 2 }),
    });
    renderAt('/app/customers/c-01', screens);
    await act(async () => {
      const s = useAppStore.getState();
      await Promise.all([s.loadCustomers(), s.loadCustomerTags(), s.loadTeamMembers()]);
    });
    fireEvent.click(screen.getByRole('button', { name: 'VIP' }));
    await waitFor(() => expect(useAppStore.getState().toast?.title).toBe('Tags updated'));
    fireEvent.change(screen.getByRole('combobox', { name: 'Assigned agent' }), { target: { value: 'm-1' } });
    await waitFor(() => expect(useAppStore.getState().toast?.title).toBe('Agent assignment updated'));
    expect(fake.calls.filter((c) => c.method === 'PATCH').map((c) => c.body)).toEqual([
      { tag_ids: ['t-1'], expected_version: 1 },
      { assigned_membership_id: 'm-1', expected_version: 1 },
    ]);
  });

  it('archives after confirmation and records the audit event', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/customers': () => json({ items: [wireCustomer('c-01', 'Amina Otieno')], total: 1 }),
      'POST /api/v1/customers/c-01/archive': () => json(wireCustomer('c-01', 'Amina Otieno', { is_archived: true })),
    });
    renderAt('/app/customers/c-01', screens);
    await act(async () => {
      await useAppStore.getState().loadCustomers();
    });
    fireEvent.click(screen.getByRole('button', { name: /Archive customer/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Archive Amina Otieno?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Archive' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(useAppStore.getState().auditEvents[0]?.action).toBe('customer.archived');
    expect(useAppStore.getState().toast?.title).toBe('Customer archived');
  });
});
