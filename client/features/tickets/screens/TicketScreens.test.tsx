import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { DEFAULT_TICKET_FILTERS } from '../model';
import { registerTicketSlice } from '../register';
import { TicketDetailScreen } from './TicketDetailScreen';
import { TicketListScreen } from './TicketListScreen';

registerTicketSlice();

const hostile = '<img src=x onerror="alert(1)"><script>alert(2)</script>';
const yesterday = new Date(Date.now() - 86_400_000).toISOString();

const wireTicket = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  ticket_number: `TKT-000${id.slice(-1)}`,
  title: `Ticket ${id}`,
  status: 'open',
  priority: 'normal',
  category: 'delivery_issue',
  customer_id: 'c-1',
  customer_name: 'Amina Otieno',
  assigned_membership_id: null,
  tags: [],
  due_at: null,
  version: 1,
  created_at: '2026-03-01T08:00:00Z',
  updated_at: '2026-03-01T08:00:00Z',
  ...over,
});
const fullTicket = (id: string, over: Record<string, unknown> = {}) =>
  wireTicket(id, { description: 'First line\nsecond line', source: 'manual', created_by_user_id: 'u-1', notes: [], timeline: [], ...over });

const team = [
  { membership_id: 'm-9', display_name: 'Grace Njeri', email: 'grace@example.test', status: 'active' },
  { membership_id: 'm-2', display_name: 'Kiprop Langat', email: 'kiprop@example.test', status: 'active' },
];

const screens = { '/app/tickets': <TicketListScreen />, '/app/tickets/:ticketId': <TicketDetailScreen /> };
const ALL = ['tickets.view', 'tickets.create', 'tickets.edit', 'tickets.assign', 'tickets.resolve', 'tickets.close', 'tickets.reopen', 'customers.view'] as const;

beforeEach(() => {
  useAppStore.getState().resetWorkspace();
  useAppStore.setState({ ticketFilters: { ...DEFAULT_TICKET_FILTERS }, toast: undefined, ticketAgents: [] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('ticket list', () => {
  it('sends the address filters and the page size, and shows markup in titles as text', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/tickets': () => json({ items: [wireTicket('t-1', { title: hostile, due_at: yesterday, status: 'resolved' })], total: 141 }),
      'GET /api/v1/team': () => json(team),
    });
    renderAt('/app/tickets?q=sack&status=resolved&priority=high&size=50', screens);
    expect(await screen.findByText(hostile)).toBeInTheDocument();
    expect(document.querySelector('script, img[src="x"]')).toBeNull();
    expect(fake.calls.find((c) => c.path.startsWith('/api/v1/tickets?'))?.path).toBe(
      '/api/v1/tickets?status=resolved&priority=high&search=sack&page=1&page_size=50',
    );
    expect(screen.getByText('141 tickets')).toBeInTheDocument();
    // A past due time is drawn as past even on a resolved ticket.
    expect(screen.getByLabelText(/this ticket is past its due date/)).toBeInTheDocument();
    expect(screen.getByText('Amina Otieno')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(fake.calls.some((c) => c.path.includes('page=2&page_size=50'))).toBe(true));
    expect(screen.getByTestId('location')).toHaveTextContent('page=1');
  });

  it('says why the list is empty and clears the filters', async () => {
    signInWith([...ALL]);
    serveApi({ 'GET /api/v1/tickets': () => json({ items: [], total: 0 }), 'GET /api/v1/team': () => json([]) });
    renderAt('/app/tickets?category=complaint', screens);
    expect(await screen.findByText('No tickets match the active filters. Clear filters to see all.')).toBeInTheDocument();
    fireEvent.click(within(screen.getByRole('table', { name: 'Tickets table' })).getByRole('button', { name: 'Clear filters' }));
    expect(await screen.findByText('No tickets yet')).toBeInTheDocument();
    expect(screen.getByTestId('location')).toHaveTextContent(/^\/app\/tickets$/);
  });

  it('creates a ticket from the inline form with the chosen customer and opens it', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/tickets': () => json({ items: [], total: 0 }),
      'GET /api/v1/team': () => json(team),
      'GET /api/v1/customers': () => json({ items: [{ id: 'c-1', display_name: 'Amina Otieno', primary_phone: '+254711000001' }], total: 1 }),
      'POST /api/v1/tickets': () => json(fullTicket('t-5', { title: 'Refund' }), 201),
      'GET /api/v1/tickets/t-5': () => json(fullTicket('t-5', { title: 'Refund' })),
      'GET /api/v1/customers/c-1': () => json({ id: 'c-1', display_name: 'Amina Otieno', primary_phone: '+254711000001' }),
    });
    renderAt('/app/tickets', screens);
    fireEvent.click((await screen.findAllByRole('button', { name: /New ticket/ }))[0]!);
    const form = screen.getByRole('form', { name: 'New ticket' });
    const create = within(form).getByRole('button', { name: 'Create ticket' });
    expect(within(form).getByLabelText(/Title/)).toHaveFocus();
    fireEvent.change(within(form).getByLabelText(/Title/), { target: { value: '  Refund  ' } });
    expect(create).toBeDisabled();
    await within(form).findByRole('option', { name: 'Amina Otieno, +254711000001' });
    fireEvent.change(within(form).getByLabelText(/Customer/), { target: { value: 'c-1' } });
    fireEvent.change(within(form).getByLabelText('Tags'), { target: { value: 'refund, mpesa' } });
    fireEvent.click(create);
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/tickets/t-5'));
    expect(fake.calls.find((c) => c.method === 'POST')?.body).toEqual({
      title: 'Refund',
      description: '',
      customer_id: 'c-1',
      source: 'manual',
      status: 'open',
      priority: 'normal',
      category: 'general',
      tags: ['refund', 'mpesa'],
    });
  });

  it('keeps the form open with its banner when creation fails', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/tickets': () => json({ items: [], total: 0 }),
      'GET /api/v1/team': () => json([]),
      'GET /api/v1/customers': () => json({ items: [{ id: 'c-1', display_name: 'Amina', primary_phone: '' }], total: 1 }),
      'POST /api/v1/tickets': () => json({ detail: 'boom' }, 500),
    });
    renderAt('/app/tickets', screens);
    fireEvent.click((await screen.findAllByRole('button', { name: /New ticket/ }))[0]!);
    const form = screen.getByRole('form', { name: 'New ticket' });
    fireEvent.change(within(form).getByLabelText(/Title/), { target: { value: 'Refund' } });
    await within(form).findByRole('option', { name: 'Amina' });
    fireEvent.change(within(form).getByLabelText(/Customer/), { target: { value: 'c-1' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Create ticket' }));
    expect(await within(form).findByRole('alert')).toHaveTextContent('Failed to create ticket. Please try again.');
    expect(within(form).getByRole('button', { name: 'Create ticket' })).toBeEnabled();
  });

  it('shows the permission state without tickets.view', async () => {
    signInWith(['customers.view']);
    serveApi({});
    renderAt('/app/tickets', screens);
    expect(screen.getByText("You don't have permission to view tickets.")).toBeInTheDocument();
  });
});

describe('ticket detail', () => {
  it('offers only "reopened" for a closed ticket, and Reopen but not Resolve or Close', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/tickets/t-1': () => json(fullTicket('t-1', { status: 'closed', due_at: yesterday, resolved_at: yesterday, closed_at: yesterday })),
      'GET /api/v1/tickets': () => json({ items: [], total: 0 }),
      'GET /api/v1/team': () => json(team),
      'GET /api/v1/customers/c-1': () => json({ id: 'c-1', display_name: 'Amina Otieno', primary_phone: '+254711000001', primary_email: 'a@x.test' }),
    });
    renderAt('/app/tickets/t-1', screens);
    expect(await screen.findByRole('heading', { name: 'TKT-0001' })).toBeInTheDocument();
    const transition = screen.getByRole('combobox', { name: 'Status transition' });
    expect(within(transition).getAllByRole('option').map((o) => o.textContent)).toEqual(['Choose next status', 'reopened']);
    expect(screen.getByRole('button', { name: 'Reopen' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Resolve' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    expect(screen.queryByRole('img', { name: 'This ticket is past its due date' })).toBeNull();
    expect(screen.getByText('First line\nsecond line', { collapseWhitespace: false })).toBeInTheDocument();
    expect(await screen.findByText('+254711000001 · a@x.test')).toBeInTheDocument();
  });

  it('assigns to the signed-in member by membership id, and adds a note shown at once', async () => {
    signInWith([...ALL]);
    let notes: unknown[] = [];
    const fake = serveApi({
      'GET /api/v1/tickets/t-1': () => json(fullTicket('t-1', { notes, due_at: yesterday })),
      'GET /api/v1/tickets': () => json({ items: [wireTicket('t-1')], total: 1 }),
      'GET /api/v1/team': () => json(team),
      'GET /api/v1/customers/c-1': () => json({ id: 'c-1', display_name: 'Amina Otieno' }),
      'POST /api/v1/tickets/t-1/assign': () => json(fullTicket('t-1', { assigned_membership_id: 'm-9', version: 2 })),
      'POST /api/v1/tickets/t-1/notes': (call) => {
        notes = [{ id: 'n-1', body: (call.body as { body: string }).body, author_name: 'Grace Njeri', created_at: new Date().toISOString() }];
        return json(notes[0], 201);
      },
    });
    renderAt('/app/tickets/t-1', screens);
    expect(await screen.findByRole('img', { name: 'This ticket is past its due date' })).toBeInTheDocument();
    const assign = screen.getByRole('button', { name: 'Assign to me' });
    await waitFor(() => expect(assign).toBeEnabled());
    fireEvent.click(assign);
    await waitFor(() => expect(fake.calls.some((c) => c.path === '/api/v1/tickets/t-1/assign')).toBe(true));
    expect(fake.calls.find((c) => c.path === '/api/v1/tickets/t-1/assign')?.body).toEqual({ membership_id: 'm-9', expected_version: 1 });

    const note = screen.getByLabelText('Internal ticket note');
    expect(screen.getByRole('button', { name: 'Add note' })).toBeDisabled();
    fireEvent.change(note, { target: { value: '  <b>Called</b> the courier  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add note' }));
    expect(await screen.findByText('<b>Called</b> the courier')).toBeInTheDocument();
    await waitFor(() => expect(note).toHaveValue(''));
  });

  it('shows a stale write as a conflict and a missing ticket as not found', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/tickets/t-1': () => json(fullTicket('t-1')),
      'GET /api/v1/tickets': () => json({ items: [], total: 0 }),
      'GET /api/v1/team': () => json(team),
      'POST /api/v1/tickets/t-1/status': () => json({ detail: 'This record was changed by someone else.' }, 409),
    });
    renderAt('/app/tickets/t-1', screens);
    fireEvent.click(await screen.findByRole('button', { name: 'Resolve' }));
    await waitFor(() =>
      expect(useAppStore.getState().toast).toMatchObject({ tone: 'error', body: 'This record was modified by another user. Reload the page and try again.' }),
    );
    cleanup();
    renderAt('/app/tickets/nope', screens);
    expect(await screen.findByText('Ticket not found')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Back to tickets' })).toHaveAttribute('href', '/app/tickets');
  });
});
