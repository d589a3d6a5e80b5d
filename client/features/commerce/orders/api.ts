import { isApiError } from '../../../core/api/apiError';
import { api, type Transport } from '../../../core/api/transport';
import { asList, asRecord, amount, decimalText, integer, optionalText, text } from '../shared/wire';
import type { Option, Order, OrderFilters, OrderItem, OrderPage } from './model';
import type { ProductChoice } from './rules';

export function mapOrderItem(wire: unknown): OrderItem {
  const w = asRecord(wire);
  return {
    id: text(w.id),
    productId: text(w.product_id),
    productName: text(w.product_name),
    sku: text(w.sku),
    quantity: integer(w.quantity),
    unitPrice: amount(w.unit_price),
  };
}

function base(w: Record<string, unknown>): Order {
  const order: Order = {
    id: text(w.id),
    orderNumber: text(w.order_number),
    customerId: text(w.customer_id),
    status: text(w.status),
    paymentStatus: text(w.payment_status),
    fulfillmentStatus: text(w.fulfillment_status),
    items: [],
    subtotal: 0,
    discount: 0,
    deliveryFee: 0,
    total: amount(w.grand_total),
    currency: 'KES',
    deliveryAddress: '',
    notes: [],
    createdAt: text(w.created_at),
    updatedAt: text(w.updated_at),
    timeline: [],
  };
  if (typeof w.version === 'number') order.version = w.version;
  const name = optionalText(w.customer_name);
  if (name) order.customerName = name;
  const agent = optionalText(w.assigned_membership_id);
  if (agent !== undefined) order.assignedAgentId = agent;
  return order;
}

/** A list row: lines are placeholders, one per item of the order. */
export function mapOrderSummary(wire: unknown): Order {
  const w = asRecord(wire);
  const order = base(w);
  order.items = Array.from({ length: integer(w.item_count) }, (_, i) => ({
    id: `${order.id}-item-${i}`,
    productId: '',
    productName: '',
    sku: '',
    quantity: 0,
    unitPrice: 0,
  }));
  return order;
}

export function mapOrderDetail(wire: unknown): Order {
  const w = asRecord(wire);
  const order = base(w);
  order.items = asList(w.items).map(mapOrderItem);
  order.subtotal = amount(w.subtotal);
  order.discount = amount(w.discount_total);
  order.deliveryFee = amount(w.shipping_total);
  order.deliveryAddress = text(w.delivery_address);
  order.notes = asList(w.notes).map((n) => {
    const r = asRecord(n);
    return { id: text(r.id), authorId: text(r.author_user_id), body: text(r.body), createdAt: text(r.created_at) };
  });
  order.timeline = asList(w.timeline).map((e) => {
    const r = asRecord(e);
    return { id: text(r.id), title: text(r.title), body: text(r.body), createdAt: text(r.created_at) };
  });
  order.full = true;
  return order;
}

const SORTS: Record<string, string> = { newest: 'created_desc', oldest: 'created_asc', 'total-desc': 'total_desc', 'total-asc': 'total_asc' };

export function orderListQuery(f: OrderFilters): string {
  const q = new URLSearchParams();
  if (f.search !== '') q.set('search', f.search);
  if (f.customerId !== 'all') q.set('customer_id', f.customerId);
  if (f.status !== 'all') q.set('status', f.status);
  if (f.paymentStatus !== 'all') q.set('payment_status', f.paymentStatus);
  if (f.fulfillmentStatus !== 'all') q.set('fulfillment_status', f.fulfillmentStatus);
  if (f.date !== 'all') q.set('date', f.date);
  q.set('page', String(f.page));
  q.set('page_size', String(f.pageSize));
  q.set('sort', SORTS[f.sort] ?? 'updated_desc');
  return q.toString();
}

export type OrderLineBody = { product_name: string; quantity: number; unit_price: string; sku: string; product_id?: string };
export type OrderCreateBody = {
  customer_id: string;
  status: string;
  currency: string;
  delivery_address: string;
  customer_note: string;
  items: OrderLineBody[];
  payment_status?: string;
  fulfillment_status?: string;
  discount_total?: string;
  shipping_total?: string;
  assigned_membership_id?: string;
};
export type OrderUpdateBody = {
  delivery_address?: string;
  customer_note?: string;
  internal_note?: string;
  expected_version?: number;
  items?: OrderLineBody[];
  discount_total?: string;
  shipping_total?: string;
  assigned_membership_id?: string | null;
};

export function lineBody(line: { productId: string; productName: string; quantity: number; unitPrice: number; sku: string }): OrderLineBody {
  const body: OrderLineBody = { product_name: line.productName, quantity: line.quantity, unit_price: decimalText(line.unitPrice), sku: line.sku };
  if (line.productId !== '') body.product_id = line.productId;
  return body;
}

/** 404 or 405: the server does not offer this addition, so the caller keeps its local way. */
export function isNotOffered(error: unknown): boolean {
  return isApiError(error) && (error.status === 404 || error.status === 405);
}

const path = (id: string) => `/api/v1/orders/${encodeURIComponent(id)}`;

export function createOrderService(transport: Transport = api) {
  return {
    async list(filters: OrderFilters): Promise<OrderPage> {
      const w = asRecord(await transport.get(`/api/v1/orders?${orderListQuery(filters)}`));
      return { items: asList(w.items).map(mapOrderSummary), total: integer(w.total) };
    },
    async getById(id: string): Promise<Order> {
      return mapOrderDetail(await transport.get(path(id)));
    },
    async create(body: OrderCreateBody): Promise<Order> {
      return mapOrderDetail(await transport.post('/api/v1/orders', body));
    },
    async update(id: string, changes: OrderUpdateBody): Promise<Order> {
      return mapOrderDetail(await transport.patch(path(id), changes));
    },
    async setStatus(id: string, status: string, reason?: string): Promise<Order> {
      return mapOrderDetail(await transport.post(`${path(id)}/status`, { status, cancellation_reason: reason ?? null }));
    },
    async setPaymentStatus(id: string, status: string): Promise<Order> {
      return mapOrderDetail(await transport.post(`${path(id)}/payment-status`, { payment_status: status }));
    },
    async setFulfillmentStatus(id: string, status: string): Promise<Order> {
      return mapOrderDetail(await transport.post(`${path(id)}/fulfillment-status`, { fulfillment_status: status }));
    },
    async addNote(id: string, body: string): Promise<Order> {
      return mapOrderDetail(await transport.post(`${path(id)}/notes`, { body }));
    },
    /** The order form's customer selector: the first page of customers by recent activity. */
    async listCustomers(): Promise<Option[]> {
      const w = asRecord(await transport.get('/api/v1/customers?page=1&page_size=100'));
      return asList(w.items).map((c) => {
        const r = asRecord(c);
        return { id: text(r.id), name: text(r.display_name) || text(r.primary_phone) };
      });
    },
    /** A ticket raised from an order; answers the new ticket's id. */
    async createTicket(order: Pick<Order, 'id' | 'orderNumber' | 'customerId'>): Promise<string> {
      const w = asRecord(
        await transport.post('/api/v1/tickets', {
          title: `Order issue: ${order.orderNumber}`,
          description: `Ticket for order ${order.orderNumber}`,
          customer_id: order.customerId,
          order_id: order.id,
          source: 'order',
          status: 'open',
          priority: 'normal',
          category: 'order_issue',
          tags: [],
        }),
      );
      return text(w.id);
    },
    /** The order form's product selector: active products by name. */
    async listProductOptions(): Promise<ProductChoice[]> {
      const w = asRecord(await transport.get('/api/v1/products?page=1&page_size=100&availability=active'));
      return asList(w.items).map((p) => {
        const r = asRecord(p);
        return { id: text(r.id), name: text(r.name), sku: text(r.sku), price: amount(r.unit_price) };
      });
    },
    async listAgents(): Promise<Option[]> {
      return asList(await transport.get('/api/v1/team'))
        .map(asRecord)
        .filter((m) => text(m.status) !== 'suspended' && text(m.status) !== 'deactivated')
        .map((m) => ({
          id: text(m.membership_id),
          name: text(m.display_name) || [text(m.first_name), text(m.last_name)].filter(Boolean).join(' ') || text(m.email),
        }));
    },
  };
}

export type OrderService = ReturnType<typeof createOrderService>;
export const orderService: OrderService = createOrderService();
