import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/apiError';
import { createAppStore } from '../../core/store/appStore';
import { mapTicket, type TicketPage, type TicketService } from './api';
import { createTicketSlice } from './store';

const wire = (over: Record<string, unknown> = {}) => ({
  id: 't-1',
  ticket_number: 'TKT-0001',
  title: 'Torn sack',
  status: 'open',
  priority: 'normal',
  category: 'general',
  customer_id: 'c-1',
  version: 1,
  created_at: '2026-03-01T08:00:00Z',
  updated_at: '2026-03-01T08:00:00Z',
  ...over,
});
const full = (over: Record<string, unknown> = {}) =>
  mapTicket(wire({ description: 'Details', notes: [{ id: 'n-1', body: 'First', created_at: '2026-03-01T09:00:00Z' }], timeline: [], ...over }));
const summary = (over: Record<string, unknown> = {}) => mapTicket(wire(over));
const page = (...items: ReturnType<typeof summary>[]): TicketPage => ({ items, total: items.length });

function setup(overrides: Partial<Record<keyof TicketService, unknown>> = {}) {
  const service = {
    list: vi.fn(async () => page(summary())),
    getById: vi.fn(async () => full()),
    create: vi.fn(async () => full({ id: 't-9', ticket_number: 'TKT-0009' })),
    update: vi.fn(async () => full({ priority: 'urgent', version: 2 })),
    assign: vi.fn(async (_id: string, to: string | null) => full({ assigned_membership_id: to, version: 2 })),
    setStatus: vi.fn(async (_id: string, status: string) => full({ status, version: 2 })),
    addNote: vi.fn(async () => ({ id: 'n-2', body: 'Second', authorId: '', createdAt: '2026-03-01T10:00:00Z' })),
    listTeamMembers: vi.fn(async () => [{ id: 'm-1', name: 'Kiprop Langat', email: 'k@x.test' }]),
    ...overrides,
  } as unknown as TicketService;
  const store = createAppStore({ now: () => new Date('2026-03-01T10:00:00Z') });
  store.registerSlice(
    createTicketSlice({
      service,
      loadWithCache: async (_type, fetch) => ({ data: await fetch(), fromCache: false, isOffline: false }),
      now: () => new Date('2026-03-01T10:00:00Z'),
    }),
  );
  return { store, service };
}

describe('ticket slice', () => {
  it('keeps the full record when a list answer lands after the detail fetch', async () => {
    let answerList!: (p: TicketPage) => void;
    const { store } = setup({ list: vi.fn(() => new Promise<TicketPage>((resolve) => (answerList = resolve))) });
    const loading = store.getState().loadTickets();
    await store.getState().selectTicket('t-1');
    answerList(page(summary({ priority: 'high', updated_at: '2026-03-01T09:30:00Z' })));
    await loading;
    const held = store.getState().tickets.find((t) => t.id === 't-1');
    expect(held).toMatchObject({ full: true, description: 'Details', priority: 'high' });
    expect(held?.internalNotes.map((n) => n.body)).toEqual(['First']);
    expect(store.getState().visibleTickets[0]?.full).toBe(true);
  });

  it('keeps an opened record that the reloaded page does not contain', async () => {
    const { store } = setup({ list: vi.fn(async () => page(summary({ id: 't-2' }))) });
    await store.getState().selectTicket('t-1');
    await store.getState().loadTickets();
    expect(store.getState().tickets.map((t) => t.id).sort()).toEqual(['t-1', 't-2']);
    expect(store.getState().visibleTickets.map((t) => t.id)).toEqual(['t-2']);
  });

  it('adds a note, then shows the full ticket with it at once', async () => {
    const { store, service } = setup();
    (service.getById as ReturnType<typeof vi.fn>)
      .mockResolvedValueOnce(full())
      .mockResolvedValueOnce(full({ notes: [{ id: 'n-2', body: 'Second', created_at: '2026-03-01T10:00:00Z' }], version: 2 }));
    await store.getState().selectTicket('t-1');
    await store.getState().addTicketNote('t-1', '  Second  ');
    expect(service.addNote).toHaveBeenCalledWith('t-1', 'Second');
    expect(store.getState().tickets[0]?.internalNotes.map((n) => n.body)).toEqual(['Second']);
    expect(store.getState().toast?.title).toBe('Note added');
  });

  it('unassigns with null and records who was assigned before', async () => {
    const { store, service } = setup();
    store.setState({ tickets: [full({ assigned_membership_id: 'm-1' })] });
    await store.getState().assignTicket('t-1', '');
    expect(service.assign).toHaveBeenCalledWith('t-1', null, 1);
    expect(store.getState().auditEvents[0]).toMatchObject({
      action: 'ticket.assigned',
      changes: [{ field: 'assignedAgentId', before: 'm-1', after: null }],
    });
  });

  it('changes the status with the stored version, toasts, reloads and audits', async () => {
    const { store, service } = setup();
    store.setState({ tickets: [full({ version: 4 })] });
    await store.getState().changeTicketStatus('t-1', 'in_progress');
    expect(service.setStatus).toHaveBeenCalledWith('t-1', 'in_progress', 4);
    expect(service.list).toHaveBeenCalled();
    expect(store.getState().toast?.title).toBe('Status updated');
    expect(store.getState().auditEvents[0]).toMatchObject({
      action: 'ticket.status_changed',
      entityLabel: 'TKT-0001',
      summary: 'Ticket TKT-0001 status changed to in_progress.',
      changes: [{ field: 'status', before: 'open', after: 'in_progress' }],
    });
    await store.getState().closeTicket('t-1');
    expect(store.getState().toast).toMatchObject({ tone: 'info', title: 'Ticket closed' });
    expect(store.getState().auditEvents[0]?.summary).toBe('Ticket TKT-0001 was closed.');
  });

  it('shows a refused write and fetches the current copy after a conflict', async () => {
    const { store, service } = setup({
      setStatus: vi.fn(async () => {
        throw new ApiError(409, 'This record was changed by someone else.');
      }),
      getById: vi.fn(async () => full({ status: 'in_progress', version: 5 })),
    });
    store.setState({ tickets: [full()] });
    await store.getState().resolveTicket('t-1');
    expect(store.getState().toast).toMatchObject({
      tone: 'error',
      title: 'Status not updated',
      body: 'This record was modified by another user. Reload the page and try again.',
    });
    expect(service.getById).toHaveBeenCalledWith('t-1');
    expect(store.getState().tickets[0]).toMatchObject({ status: 'in_progress', version: 5 });
    expect(store.getState().auditEvents).toEqual([]);

    (service.setStatus as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new ApiError(403, 'no'));
    await store.getState().resolveTicket('t-1');
    expect(store.getState().toast?.body).toBe('You do not have permission to perform this action.');
  });

  it('creates a ticket, notes it on the stored customer and passes failures to the form', async () => {
    const { store, service } = setup();
    store.setState({ customers: [{ id: 'c-1', activities: [] }] } as never);
    (service.create as ReturnType<typeof vi.fn>).mockResolvedValueOnce(full({ id: 't-9', ticket_number: 'TKT-0009', title: 'Refund' }));
    const created = await store.getState().createTicket({ title: 'Refund', customerId: 'c-1', source: 'manual', status: 'open' });
    expect(created.id).toBe('t-9');
    expect(store.getState().toast?.title).toBe('Ticket TKT-0009 created');
    expect(store.getState().auditEvents[0]?.summary).toBe('Ticket TKT-0009 "Refund" was created.');
    const customer = (store.getState() as unknown as { customers: { activities: { type: string; title: string; body: string }[] }[] }).customers[0];
    expect(customer?.activities[0]).toMatchObject({ type: 'ticket-created', title: 'Ticket created', body: 'Refund' });

    (service.create as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new ApiError(422, 'Title is required.', 'title'));
    await expect(store.getState().createTicket({ title: '' })).rejects.toBeInstanceOf(ApiError);
  });

  it('sets a filter, returns to the first page and sends the filter', async () => {
    const { store, service } = setup();
    store.setState({ ticketFilters: { ...store.getState().ticketFilters, page: 3 } });
    await store.getState().setTicketStatusFilter('waiting_on_customer');
    expect(service.list).toHaveBeenLastCalledWith(expect.objectContaining({ status: 'waiting_on_customer', page: 1 }));
    await store.getState().setTicketCustomerFilter('c-7');
    expect(service.list).toHaveBeenLastCalledWith(expect.objectContaining({ customerId: 'c-7' }));
  });
});
