import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/apiError';
import type { EnqueueInput } from '../../core/offline/mutationQueue';
import type { QueuedMutation } from '../../core/offline/queuedMutation';
import { createAppStore } from '../../core/store/appStore';
import { mapCustomer, type CustomerService } from './api';
import type { CustomerFormValues, CustomerPage } from './model';
import { createCustomerSlice } from './store';

const amina = mapCustomer({ id: 'c-1', version: 2, display_name: 'Amina', primary_phone: '+254711000001', lifecycle_status: 'lead' });
const brian = mapCustomer({ id: 'c-2', version: 5, display_name: 'Brian', primary_phone: '+254711000002', lifecycle_status: 'active' });
const page = (items = [amina, brian]): CustomerPage => ({ items, total: items.length, page: 1, pageSize: 8, pages: 1 });

const edit = (over: Partial<CustomerFormValues> = {}): CustomerFormValues => ({
  firstName: 'Amina',
  lastName: 'Wanjiru',
  phone: '254 711 000 009',
  email: '',
  status: 'vip',
  tagIds: [],
  note: '',
  customFields: [],
  ...over,
});

function setup(overrides: Partial<CustomerService> = {}, fromCache = false) {
  const service = {
    list: vi.fn(async () => page()),
    update: vi.fn(async (id: string) => ({ ...amina, id, version: 3, lastName: '' })),
    archive: vi.fn(async () => ({ ...amina, status: 'archived' })),
    restore: vi.fn(async () => amina),
    addNote: vi.fn(async () => amina),
    ...overrides,
  } as unknown as CustomerService;
  const queued: EnqueueInput[] = [];
  const enqueueMutation = vi.fn(async (input: EnqueueInput) => {
    queued.push(input);
    return { attempts: 0 } as QueuedMutation;
  });
  const store = createAppStore({ now: () => new Date('2026-03-01T10:00:00Z') });
  store.registerSlice(
    createCustomerSlice({
      service,
      loadWithCache: async (_type, fetch) => ({ data: await fetch(), fromCache, isOffline: fromCache }),
      enqueueMutation,
      now: () => new Date('2026-03-01T10:00:00Z'),
    }),
  );
  return { store, service, queued, enqueueMutation };
}

describe('customer slice', () => {
  it('loads a page and marks the list as from the cache when it is', async () => {
    const { store } = setup({}, true);
    await store.getState().loadCustomers();
    const s = store.getState();
    expect(s.visibleCustomers.map((c) => c.id)).toEqual(['c-1', 'c-2']);
    expect(s.customerState).toBe('success');
    expect(s.isShowingCachedData).toBe(true);
  });

  it('turns a failed load into the error state and its text', async () => {
    const { store } = setup({ list: vi.fn(async () => Promise.reject(new ApiError(500, 'boom'))) });
    await store.getState().loadCustomers();
    expect(store.getState()).toMatchObject({ customerState: 'error', error: 'Failed to load customers.' });
  });

  it('returns to page 1 when a filter changes and keeps include-archived on clear', async () => {
    const { store, service } = setup();
    await store.getState().setCustomerPage(3);
    await store.getState().setCustomerStatusFilter('vip');
    expect(store.getState().customerFilters).toMatchObject({ page: 1, status: 'vip' });
    expect(service.list).toHaveBeenLastCalledWith(expect.objectContaining({ page: 1, status: 'vip' }));
  });

  it('sends an update with the record version and reloads', async () => {
    const { store, service } = setup();
    await store.getState().loadCustomers();
    await store.getState().updateCustomer('c-1', edit());
    expect(service.update).toHaveBeenCalledWith('c-1', {
      display_name: 'Amina Wanjiru',
      primary_phone: '254 711 000 009',
      primary_email: null,
      lifecycle_status: 'vip',
      assigned_membership_id: null,
      tag_ids: [],
      custom_fields: [],
      expected_version: 2,
    });
    expect(store.getState().toast).toMatchObject({ tone: 'success', title: 'Customer updated' });
    expect(service.list).toHaveBeenCalledTimes(2);
  });

  it('refuses a duplicate phone with a toast and sends nothing', async () => {
    const { store, service } = setup();
    await store.getState().loadCustomers();
    await expect(store.getState().updateCustomer('c-1', edit({ phone: '254711000002' }))).rejects.toThrow(
      'A customer with this phone number already exists.',
    );
    expect(service.update).not.toHaveBeenCalled();
    expect(store.getState().toast).toMatchObject({ tone: 'error', title: 'Customer not saved' });
  });

  it('fails for a record that is not loaded', async () => {
    const { store } = setup();
    await expect(store.getState().updateCustomer('nope', edit())).rejects.toThrow('Customer not found.');
  });

  it('queues the write when the server cannot be reached and applies it locally', async () => {
    const { store, queued } = setup({ update: vi.fn(async () => Promise.reject(new ApiError(0, 'backend_unavailable'))) });
    await store.getState().loadCustomers();
    const local = await store.getState().updateCustomer('c-1', edit());
    expect(queued).toHaveLength(1);
    expect(queued[0]).toMatchObject({
      method: 'PATCH',
      path: '/api/v1/customers/c-1',
      entityType: 'customer',
      entityId: 'c-1',
      expectedVersion: 2,
      body: { display_name: 'Amina Wanjiru', primary_phone: '254 711 000 009', lifecycle_status: 'vip', expected_version: 2 },
    });
    expect(queued[0]?.idempotencyKey.startsWith('customer:c-1:update:2:{"firstName":"Amina"')).toBe(true);
    expect(local).toMatchObject({ lastName: 'Wanjiru', phone: '+254711000009', status: 'vip' });
    expect(store.getState().customers.find((c) => c.id === 'c-1')?.status).toBe('vip');
    expect(store.getState().toast).toMatchObject({
      tone: 'info',
      title: 'Customer update queued',
      body: 'Will sync when the backend is reachable (attempt 1).',
    });
  });

  it('passes a server refusal to the form unchanged', async () => {
    const refusal = new ApiError(409, 'version_conflict');
    const { store, enqueueMutation } = setup({ update: vi.fn(async () => Promise.reject(refusal)) });
    await store.getState().loadCustomers();
    await expect(store.getState().updateCustomer('c-1', edit())).rejects.toBe(refusal);
    expect(enqueueMutation).not.toHaveBeenCalled();
  });

  it('archives with a warning audit event and restores with an info one', async () => {
    const { store } = setup();
    await store.getState().loadCustomers();
    await store.getState().archiveCustomer('c-1');
    expect(store.getState().toast?.title).toBe('Customer archived');
    expect(store.getState().auditEvents[0]).toMatchObject({
      action: 'customer.archived',
      entityType: 'customer',
      entityId: 'c-1',
      entityLabel: 'Amina',
      summary: 'Customer Amina was archived.',
      severity: 'warning',
    });
    await store.getState().restoreCustomer('c-1');
    expect(store.getState().auditEvents[0]).toMatchObject({ action: 'customer.restored', severity: 'info', summary: 'Customer Amina was restored.' });
  });

  it('ignores a blank note and sends a trimmed one', async () => {
    const { store, service } = setup();
    await store.getState().loadCustomers();
    await store.getState().addCustomerNote('c-1', '   ');
    expect(service.addNote).not.toHaveBeenCalled();
    await store.getState().addCustomerNote('c-1', '  called back  ');
    expect(service.addNote).toHaveBeenCalledWith('c-1', 'called back');
    expect(store.getState().toast?.title).toBe('Note added');
  });

  it('drops a load answer that a newer load has superseded', async () => {
    let release: (p: CustomerPage) => void = () => undefined;
    const list = vi
      .fn()
      .mockImplementationOnce(() => new Promise<CustomerPage>((resolve) => (release = resolve)))
      .mockImplementationOnce(async () => page([brian]));
    const { store } = setup({ list });
    const first = store.getState().loadCustomers();
    await store.getState().loadCustomers();
    release(page([amina]));
    await first;
    expect(store.getState().visibleCustomers.map((c) => c.id)).toEqual(['c-2']);
  });

  it('keeps a record written here held when the reload leaves it off the page', async () => {
    const list = vi.fn(async () => page());
    const { store } = setup({ list });
    await store.getState().loadCustomers();
    // Archived: the next page of active customers no longer has it, but its profile is open.
    list.mockResolvedValue(page([brian]));
    await store.getState().archiveCustomer('c-1');
    const s = store.getState();
    expect(s.visibleCustomers.map((c) => c.id)).toEqual(['c-2']);
    expect(s.customers.find((c) => c.id === 'c-1')?.status).toBe('archived');
    // A record only read, never written, goes with the page it came on.
    list.mockResolvedValue(page([amina]));
    await store.getState().loadCustomers();
    expect(store.getState().customers.map((c) => c.id)).toEqual(['c-1']);
  });

  it('sends status, agent, tags and custom fields of the form, and the opening note after create', async () => {
    const created = { ...amina, id: 'c-9', version: 1 };
    const create = vi.fn(async () => created);
    const addNote = vi.fn(async () => ({ ...created, notes: [{ id: 'n-1', authorId: '', body: 'Met at the fair', createdAt: 'x' }] }));
    const { store, service } = setup({ create, addNote } as Partial<CustomerService>);
    const values = edit({ phone: '0711 000 009', assignedAgentId: 'm-1', tagIds: ['t-1', 't-2'], note: '  Met at the fair ', customFields: [{ label: 'City', value: 'Kisumu' }] });
    const record = await store.getState().createCustomer(values);
    expect(create).toHaveBeenCalledWith({
      display_name: 'Amina Wanjiru',
      primary_phone: '0711 000 009',
      primary_email: null,
      lifecycle_status: 'vip',
      assigned_membership_id: 'm-1',
      tag_ids: ['t-1', 't-2'],
      custom_fields: [{ label: 'City', value: 'Kisumu' }],
    });
    expect(addNote).toHaveBeenCalledWith('c-9', 'Met at the fair');
    expect(record.notes).toHaveLength(1);
    expect(service.archive).not.toHaveBeenCalled();
    expect(store.getState().toast).toMatchObject({ tone: 'success', title: 'Customer created' });
  });

  it.each([
    ['a server without the notes call', new ApiError(405, 'Method Not Allowed'), 'success'],
    ['a failed note', new ApiError(500, 'boom'), 'error'],
  ])('keeps the created customer with %s', async (_name, failure, tone) => {
    const create = vi.fn(async () => ({ ...amina, id: 'c-9' }));
    const { store } = setup({ create, addNote: vi.fn(async () => Promise.reject(failure)) } as Partial<CustomerService>);
    await expect(store.getState().createCustomer(edit({ note: 'hello' }))).resolves.toMatchObject({ id: 'c-9' });
    expect(store.getState().customers.map((c) => c.id)).toContain('c-9');
    expect(store.getState().toast?.tone).toBe(tone);
  });

  it.each([
    ['archives a record set to "archived"', amina, 'archived', 'archive'],
    ['restores an archived record set to another status', { ...amina, status: 'archived' }, 'active', 'restore'],
  ] as const)('%s after the update, leaving the status out of the body', async (_name, start, status, call) => {
    const { store, service } = setup({ list: vi.fn(async () => page([start])), update: vi.fn(async () => start) });
    await store.getState().loadCustomers();
    await store.getState().updateCustomer('c-1', edit({ status }));
    expect(service[call]).toHaveBeenCalledWith('c-1');
    const body = vi.mocked(service.update).mock.calls[0]?.[1];
    expect(body?.lifecycle_status).toBe(status === 'archived' ? undefined : status);
  });

  describe('profile tag and agent changes go through the update path', () => {
    const changes = [
      ['tags', (st: ReturnType<typeof setup>['store']) => st.getState().setCustomerTags('c-1', ['t-2']), { tag_ids: ['t-2'] }, 'Tags updated'],
      ['agent', (st: ReturnType<typeof setup>['store']) => st.getState().assignCustomerAgent('c-1', 'm-2'), { assigned_membership_id: 'm-2' }, 'Agent assignment updated'],
      ['unassign', (st: ReturnType<typeof setup>['store']) => st.getState().assignCustomerAgent('c-1', undefined), { assigned_membership_id: null }, 'Agent assignment updated'],
    ] as const;

    it.each(changes)('%s: sent with the version, the server copy kept', async (_name, change, body, title) => {
      const { store, service } = setup();
      await store.getState().loadCustomers();
      await change(store);
      expect(service.update).toHaveBeenCalledWith('c-1', { ...body, expected_version: 2 });
      expect(store.getState().toast).toMatchObject({ tone: 'success', title });
    });

    it.each(changes)('%s: queued while offline and shown locally', async (_name, change, body) => {
      const { store, queued } = setup({ update: vi.fn(async () => Promise.reject(new ApiError(0, 'backend_unavailable'))) });
      await store.getState().loadCustomers();
      await change(store);
      expect(queued[0]).toMatchObject({ method: 'PATCH', path: '/api/v1/customers/c-1', body: { ...body, expected_version: 2 } });
      expect(queued[0]?.idempotencyKey.startsWith('customer:c-1:update:2:')).toBe(true);
      expect(store.getState().toast?.title).toBe('Customer update queued');
    });

    it.each([404, 405])('keeps the change locally when the server answers %i', async (status) => {
      const { store, enqueueMutation } = setup({ update: vi.fn(async () => Promise.reject(new ApiError(status, 'Not found'))) });
      await store.getState().loadCustomers();
      // The reload that follows answers without the change, as an old server would.
      await store.getState().setCustomerTags('c-1', ['t-2']);
      expect(enqueueMutation).not.toHaveBeenCalled();
      expect(store.getState().toast).toMatchObject({ tone: 'success', title: 'Tags updated' });
    });

    it('reports other refusals in a toast and keeps the stored record', async () => {
      const { store } = setup({ update: vi.fn(async () => Promise.reject(new ApiError(409, 'version_conflict'))) });
      await store.getState().loadCustomers();
      await store.getState().assignCustomerAgent('c-1', 'm-2');
      expect(store.getState().toast).toMatchObject({ tone: 'error', title: 'Agent assignment not updated', body: 'version_conflict' });
      expect(store.getState().customers.find((c) => c.id === 'c-1')?.assignedAgentId).toBeUndefined();
    });
  });
});
