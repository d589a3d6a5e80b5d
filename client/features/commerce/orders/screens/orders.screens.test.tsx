import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../../core/store/appStore';
import { json } from '../../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../../core/testing/screenTesting';
import { DEFAULT_ORDER_FILTERS } from '../model';
import { OrderDetailScreen } from './OrderDetailScreen';
import { OrderListScreen } from './OrderListScreen';

const summary = (id: string, fulfillment: string, over: Record<string, unknown> = {}) => ({
  id,
  order_number: `ORD-2026-00000${id.slice(-1)}`,
  customer_id: 'c-1',
  customer_name: 'Amina Otieno',
  status: 'confirmed',
  payment_status: 'paid',
  fulfillment_status: fulfillment,
  item_count: 1,
  grand_total: '1250.50',
  assigned_membership_id: null,
  version: 1,
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-01T00:00:00Z',
  ...over,
});
const detail = (id: string, over: Record<string, unknown> = {}) => ({
  ...summary(id, 'unfulfilled', { status: 'draft', payment_status: 'unpaid' }),
  items: [{ id: 'i1', product_id: 'p-1', product_name: 'Coffee', sku: 'COF', quantity: 2, unit_price: '625.25' }],
  subtotal: '1250.50',
  discount_total: '0.00',
  shipping_total: '0.00',
  delivery_address: '',
  notes: [],
  timeline: [],
  ...over,
});

const screens = { '/app/orders': <OrderListScreen />, '/app/orders/:orderId': <OrderDetailScreen /> };
const ALL = ['orders.view', 'orders.create', 'orders.edit', 'orders.cancel', 'orders.update_payment', 'orders.update_fulfillment'] as const;

beforeEach(() => {
  useAppStore.getState().resetWorkspace();
  useAppStore.setState({ orderFilters: { ...DEFAULT_ORDER_FILTERS }, toast: undefined, orders: [], visibleOrders: [] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('order list', () => {
  it('shows the server customer name and sends the date filter and rows per page', async () => {
    signInWith([...ALL]);
    const fake = serveApi({ 'GET /api/v1/orders': () => json({ items: [summary('o-1', 'ready')], total: 1 }) });
    renderAt('/app/orders?date=week&size=50', screens);
    expect(await screen.findByRole('link', { name: 'ORD-2026-000001' })).toBeInTheDocument();
    expect(screen.getByText('Amina Otieno')).toBeInTheDocument();
    expect(screen.getByText('1 order')).toBeInTheDocument();
    expect(fake.calls.find((c) => c.path.startsWith('/api/v1/orders?'))?.path).toBe('/api/v1/orders?date=week&page=1&page_size=50&sort=created_desc');
  });

  it('marks only the ready orders of a selection as shipped', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/orders': () => json({ items: [summary('o-1', 'ready'), summary('o-2', 'preparing')], total: 2 }),
      'POST /api/v1/orders/o-1/fulfillment-status': () => json(detail('o-1', { fulfillment_status: 'shipped' })),
      'POST /api/v1/orders/o-2/fulfillment-status': () => json(detail('o-2', { fulfillment_status: 'shipped' })),
    });
    renderAt('/app/orders', screens);
    await screen.findByRole('link', { name: 'ORD-2026-000001' });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select all rows' }));
    fireEvent.click(await screen.findByRole('button', { name: /Mark as shipped/ }));
    await waitFor(() => expect(useAppStore.getState().toast?.title).toBe('Fulfillment shipped'));
    const posts = fake.calls.filter((c) => c.method === 'POST');
    expect(posts.map((c) => c.path)).toEqual(['/api/v1/orders/o-1/fulfillment-status']);
  });

  it('shows the restricted state without orders.view', () => {
    signInWith([]);
    serveApi({});
    renderAt('/app/orders', screens);
    expect(screen.getByText("You don't have permission to view orders.")).toBeInTheDocument();
  });
});

describe('order detail', () => {
  it('records the status change with the status held from the list as "before"', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/orders/o-1': () => new Error('offline'),
      'GET /api/v1/orders': () => json({ items: [summary('o-1', 'unfulfilled', { status: 'draft' })], total: 1 }),
      'POST /api/v1/orders/o-1/status': () => json(detail('o-1', { status: 'confirmed' })),
    });
    await act(async () => {
      await useAppStore.getState().loadOrders();
      await useAppStore.getState().changeOrderStatus('o-1', 'confirmed');
    });
    const event = useAppStore.getState().auditEvents[0];
    expect(event?.action).toBe('order.status_changed');
    expect(event?.changes).toEqual([{ field: 'status', before: 'draft', after: 'confirmed' }]);
  });

  it('adds a note and cancels through the server', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/orders/o-1': () => json(detail('o-1')),
      'GET /api/v1/orders': () => json({ items: [], total: 0 }),
      'POST /api/v1/orders/o-1/notes': () =>
        json(detail('o-1', { notes: [{ id: 'n1', author_user_id: 'u-1', body: 'Call first', created_at: '2026-01-01T00:00:00Z' }] })),
      'POST /api/v1/orders/o-1/status': () =>
        json(detail('o-1', { status: 'cancelled', fulfillment_status: 'cancelled', timeline: [{ id: 't', title: 'Order cancelled', body: 'ORD-2026-000001 was cancelled.', created_at: '2026-01-01T00:00:00Z' }] })),
    });
    renderAt('/app/orders/o-1', screens);
    expect(await screen.findByRole('heading', { name: 'ORD-2026-000001' })).toBeInTheDocument();
    expect(screen.getByText('Amina Otieno · Order detail')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Add an internal order note' }), { target: { value: ' Call first ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add note' }));
    expect(await screen.findByText('Call first')).toBeInTheDocument();
    expect(fake.calls.find((c) => c.path.endsWith('/notes'))?.body).toEqual({ body: 'Call first' });

    fireEvent.click(screen.getByRole('button', { name: /Cancel order/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Cancel ORD-2026-000001?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel order' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(fake.calls.find((c) => c.path.endsWith('/status'))?.body).toEqual({ status: 'cancelled', cancellation_reason: null });
    expect(await screen.findByText('ORD-2026-000001 was cancelled.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Cancel order/ })).toBeNull();
  });

  it('keeps the local cancel when the server does not offer it', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/orders/o-1': () => json(detail('o-1')),
      'GET /api/v1/orders': () => json({ items: [], total: 0 }),
      'POST /api/v1/orders/o-1/status': () => json({ detail: 'Method not allowed.' }, 405),
    });
    await act(async () => {
      await useAppStore.getState().selectOrder('o-1');
      await useAppStore.getState().cancelOrder('o-1');
    });
    const order = useAppStore.getState().orders[0];
    expect([order?.status, order?.fulfillmentStatus, order?.timeline[0]?.title]).toEqual(['cancelled', 'cancelled', 'Order cancelled']);
    expect(useAppStore.getState().toast?.title).toBe('Order cancelled');
  });

  it('shows the form totals live and never below zero', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/orders': () => json({ items: [], total: 0 }),
      'GET /api/v1/products': () => json({ items: [{ id: 'p-1', name: 'Coffee', sku: 'COF', unit_price: '950.00' }], total: 1 }),
      'GET /api/v1/customers': () => json({ items: [{ id: 'c-1', display_name: 'Amina Otieno' }], total: 1 }),
      'GET /api/v1/team': () => json([]),
    });
    renderAt('/app/orders', screens);
    fireEvent.click(await screen.findByRole('button', { name: /Create order/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Create order' });
    await within(dialog).findByRole('option', { name: 'Coffee - KES 950' });
    fireEvent.click(within(dialog).getByRole('button', { name: /Add product/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: /Add product/ }));
    expect(within(dialog).getByRole('spinbutton', { name: 'Quantity of Coffee' })).toHaveValue(2);
    fireEvent.change(within(dialog).getByRole('spinbutton', { name: 'Discount' }), { target: { value: '5000' } });
    const panel = within(dialog).getByLabelText('Order totals');
    expect(panel).toHaveTextContent('SubtotalKES 1,900');
    expect(panel).toHaveTextContent('TotalKES 0');
  });
});
