import type { CachedResult } from '../../../core/offline/readCache';
import { failureText } from '../../../core/store/failureText';
import type { LoadState, SliceCreator } from '../../../core/store/types';
import { decimalText } from '../shared/wire';
import { isNotOffered, lineBody, type OrderService, type OrderUpdateBody } from './api';
import { DEFAULT_ORDER_FILTERS, type Option, type Order, type OrderFilters, type OrderFormValues, type OrderPage } from './model';
import { linesChanged, type ProductChoice } from './rules';

export type OrderSlice = {
  orders: Order[];
  visibleOrders: Order[];
  orderTotal: number;
  orderState: LoadState;
  selectedOrderId: string | undefined;
  orderFilters: OrderFilters;
  orderCustomerOptions: Option[];
  orderAgents: Option[];
  orderProductOptions: ProductChoice[];
  loadOrders(): Promise<void>;
  loadOrderFormOptions(): Promise<void>;
  setOrderSearch(value: string): Promise<void>;
  setOrderCustomerFilter(value: string): Promise<void>;
  setOrderStatusFilter(value: string): Promise<void>;
  setOrderPaymentFilter(value: string): Promise<void>;
  setOrderFulfillmentFilter(value: string): Promise<void>;
  setOrderDateFilter(value: string): Promise<void>;
  setOrderSort(value: string): Promise<void>;
  setOrderPage(page: number): Promise<void>;
  setOrderPageSize(size: number): Promise<void>;
  /** Several list-query values at once (the list screen's address query), one reload. */
  applyOrderQuery(query: Partial<OrderFilters>): Promise<void>;
  selectOrder(id: string | undefined): Promise<void>;
  createOrder(values: OrderFormValues): Promise<Order>;
  updateOrder(id: string, values: OrderFormValues): Promise<Order>;
  changeOrderStatus(id: string, status: string): Promise<void>;
  changePaymentStatus(id: string, status: string): Promise<void>;
  changeFulfillmentStatus(id: string, status: string): Promise<void>;
  addOrderNote(id: string, text: string): Promise<void>;
  cancelOrder(id: string): Promise<void>;
};

declare module '../../../core/store/types' {
  interface DomainSlices extends OrderSlice {}
}

export type OrderSliceDependencies = {
  service: OrderService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
  now: () => Date;
};

export function createOrderSlice(deps: OrderSliceDependencies): SliceCreator<OrderSlice> {
  const { service } = deps;
  return (set, get) => {
    let loadSerial = 0;

    const putOrder = (record: Order) =>
      set((s) => ({
        orders: s.orders.some((o) => o.id === record.id) ? s.orders.map((o) => (o.id === record.id ? record : o)) : [...s.orders, record],
        visibleOrders: s.visibleOrders.map((o) => (o.id === record.id ? { ...o, ...summaryOf(record) } : o)),
      }));
    const heldOrder = (id: string) => get().orders.find((o) => o.id === id) ?? get().visibleOrders.find((o) => o.id === id);
    const reload = () => get().loadOrders();
    const filtersThenReload = async (patch: Partial<OrderFilters>) => {
      set((s) => ({ orderFilters: { ...s.orderFilters, ...patch } }));
      await reload();
    };
    const audit = (order: Order, action: string, summary: string, changes?: { field: string; before: unknown; after: unknown }[]) =>
      get().appendAuditEvent({
        action,
        entityType: 'order',
        entityId: order.id,
        entityLabel: order.orderNumber,
        summary,
        severity: 'info',
        ...(changes ? { changes } : {}),
      });
    const reloadCustomers = () => {
      const run = (get() as unknown as Record<string, unknown>).loadCustomers;
      if (typeof run === 'function') void Promise.resolve((run as () => unknown)()).catch(() => undefined);
    };

    const applyLocally = (id: string, change: (o: Order) => Order) =>
      set((s) => ({ orders: s.orders.map((o) => (o.id === id ? change(o) : o)) }));

    return {
      orders: [],
      visibleOrders: [],
      orderTotal: 0,
      orderState: 'idle',
      selectedOrderId: undefined,
      orderFilters: { ...DEFAULT_ORDER_FILTERS },
      orderCustomerOptions: [],
      orderAgents: [],
      orderProductOptions: [],

      async loadOrders() {
        const serial = ++loadSerial;
        set({ orderState: 'loading', error: undefined });
        const filters = get().orderFilters;
        try {
          const result = await deps.loadWithCache<OrderPage>('orders', () => service.list(filters));
          if (serial !== loadSerial) return;
          set({ visibleOrders: result.data.items, orderTotal: result.data.total, orderState: 'success' });
          get().markEntityCacheState('orders', result.fromCache);
        } catch (error) {
          if (serial !== loadSerial) return;
          set({ orderState: 'error', error: failureText(error) });
          get().markEntityCacheState('orders', false);
        }
      },

      async loadOrderFormOptions() {
        const [customers, agents, products] = await Promise.allSettled([
          service.listCustomers(),
          service.listAgents(),
          service.listProductOptions(),
        ]);
        if (customers.status === 'fulfilled') set({ orderCustomerOptions: customers.value });
        if (products.status === 'fulfilled') set({ orderProductOptions: products.value });
        if (agents.status === 'fulfilled') set({ orderAgents: agents.value.filter((a) => a.id !== '') });
      },

      setOrderSearch: (search) => filtersThenReload({ search, page: 1 }),
      setOrderCustomerFilter: (customerId) => filtersThenReload({ customerId, page: 1 }),
      setOrderStatusFilter: (status) => filtersThenReload({ status, page: 1 }),
      setOrderPaymentFilter: (paymentStatus) => filtersThenReload({ paymentStatus, page: 1 }),
      setOrderFulfillmentFilter: (fulfillmentStatus) => filtersThenReload({ fulfillmentStatus, page: 1 }),
      setOrderDateFilter: (date) => filtersThenReload({ date, page: 1 }),
      setOrderSort: (sort) => filtersThenReload({ sort, page: 1 }),
      setOrderPage: (page) => filtersThenReload({ page }),
      setOrderPageSize: (pageSize) => filtersThenReload({ pageSize, page: 1 }),
      applyOrderQuery: (query) => filtersThenReload(query),

      async selectOrder(id) {
        set({ selectedOrderId: id });
        if (id === undefined) return;
        try {
          putOrder(await service.getById(id));
        } catch {
          // The detail keeps what it holds, or shows "Order not found".
        }
      },

      async createOrder(values) {
        set({ orderState: 'loading' });
        try {
          const body = {
            customer_id: values.customerId,
            status: values.status || 'draft',
            currency: 'KES',
            delivery_address: values.deliveryAddress,
            customer_note: values.note,
            items: values.items.map(lineBody),
            payment_status: values.paymentStatus,
            fulfillment_status: values.fulfillmentStatus,
            discount_total: decimalText(Math.max(0, values.discount)),
            shipping_total: decimalText(Math.max(0, values.deliveryFee)),
            ...(values.assignedAgentId ? { assigned_membership_id: values.assignedAgentId } : {}),
          };
          const record = await service.create(body);
          putOrder(record);
          set({ selectedOrderId: record.id });
          get().showToast('success', 'Order created', `${record.orderNumber} is ready.`);
          await reload();
          audit(record, 'order.created', `Order ${record.orderNumber} was created.`);
          return record;
        } catch (error) {
          set({ orderState: 'error', error: failureText(error) });
          get().showToast('error', 'Order not saved', failureText(error));
          throw error;
        }
      },

      async updateOrder(id, values) {
        const before = get().orders.find((o) => o.id === id);
        const changes: OrderUpdateBody = { delivery_address: values.deliveryAddress };
        // An empty note leaves the stored one alone rather than blanking it.
        if (values.note.trim() !== '') changes.customer_note = values.note;
        if (before?.version !== undefined) changes.expected_version = before.version;
        if (!before || linesChanged(before, values)) changes.items = values.items.map(lineBody);
        if (!before || before.discount !== values.discount) changes.discount_total = decimalText(Math.max(0, values.discount));
        if (!before || before.deliveryFee !== values.deliveryFee) changes.shipping_total = decimalText(Math.max(0, values.deliveryFee));
        if ((before?.assignedAgentId ?? '') !== (values.assignedAgentId ?? '')) changes.assigned_membership_id = values.assignedAgentId ?? null;
        try {
          let record = await service.update(id, changes);
          // The three statuses move through their own checked transitions.
          if (values.status !== record.status) record = await service.setStatus(id, values.status);
          if (values.paymentStatus !== record.paymentStatus) record = await service.setPaymentStatus(id, values.paymentStatus);
          if (values.fulfillmentStatus !== record.fulfillmentStatus) record = await service.setFulfillmentStatus(id, values.fulfillmentStatus);
          putOrder(record);
          get().showToast('success', 'Order updated');
          await reload();
          audit(record, 'order.updated', `Order ${record.orderNumber} was updated.`);
          return record;
        } catch (error) {
          get().showToast('error', 'Order not saved', failureText(error));
          // Part of the change may have landed: show the server's copy.
          void get().selectOrder(id);
          throw error;
        }
      },

      async changeOrderStatus(id, status) {
        const before = heldOrder(id)?.status ?? null;
        try {
          const record = await service.setStatus(id, status);
          putOrder(record);
          get().showToast('success', `Order ${status}`);
          await reload();
          audit(record, 'order.status_changed', `Order ${record.orderNumber} status changed to ${status}.`, [{ field: 'status', before, after: status }]);
        } catch (error) {
          get().showToast('error', 'Status change failed', failureText(error));
        }
      },

      async changePaymentStatus(id, status) {
        try {
          putOrder(await service.setPaymentStatus(id, status));
          get().showToast('success', `Payment ${status}`);
          await reload();
        } catch (error) {
          get().showToast('error', 'Payment status change failed', failureText(error));
        }
      },

      async changeFulfillmentStatus(id, status) {
        try {
          putOrder(await service.setFulfillmentStatus(id, status));
          get().showToast('success', `Fulfillment ${status}`);
          await reload();
        } catch (error) {
          get().showToast('error', 'Fulfillment status change failed', failureText(error));
        }
      },

      async addOrderNote(id, text) {
        const stored = get().orders.find((o) => o.id === id);
        const body = text.trim();
        if (!stored || body === '') return;
        try {
          putOrder(await service.addNote(id, body));
          get().showToast('success', 'Order note added');
        } catch (error) {
          if (!isNotOffered(error)) {
            get().showToast('error', 'Order note not saved', failureText(error));
            return;
          }
          const at = deps.now().toISOString();
          const author = get().session?.user.id ?? 'agent-admin';
          applyLocally(id, (o) => ({
            ...o,
            updatedAt: at,
            notes: [{ id: `note-${id}-${at}`, authorId: author, body, createdAt: at }, ...o.notes],
            timeline: [{ id: `timeline-${id}-${at}`, title: 'Internal note added', body, createdAt: at }, ...o.timeline],
          }));
          get().showToast('success', 'Order note added');
        }
      },

      async cancelOrder(id) {
        const stored = get().orders.find((o) => o.id === id);
        if (!stored) return;
        try {
          putOrder(await service.setStatus(id, 'cancelled'));
        } catch (error) {
          if (!isNotOffered(error)) {
            get().showToast('error', 'Status change failed', failureText(error));
            throw error;
          }
          const at = deps.now().toISOString();
          applyLocally(id, (o) => ({
            ...o,
            status: 'cancelled',
            fulfillmentStatus: 'cancelled',
            updatedAt: at,
            timeline: [{ id: `timeline-${id}-${at}`, title: 'Order cancelled', body: `${o.orderNumber} was cancelled.`, createdAt: at }, ...o.timeline],
          }));
        }
        get().showToast('success', 'Order cancelled');
        await reload();
        reloadCustomers();
      },
    };
  };
}

function summaryOf(o: Order): Partial<Order> {
  return {
    status: o.status,
    paymentStatus: o.paymentStatus,
    fulfillmentStatus: o.fulfillmentStatus,
    total: o.total,
    updatedAt: o.updatedAt,
    ...(o.version !== undefined ? { version: o.version } : {}),
  };
}
