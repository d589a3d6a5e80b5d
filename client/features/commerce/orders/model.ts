export type OrderStatus = 'draft' | 'confirmed' | 'processing' | 'completed' | 'cancelled';
export type PaymentStatus = 'unpaid' | 'pending' | 'paid' | 'failed' | 'refunded';
export type FulfillmentStatus = 'unfulfilled' | 'preparing' | 'ready' | 'shipped' | 'delivered' | 'cancelled';

export const ORDER_STATUSES: readonly OrderStatus[] = ['draft', 'confirmed', 'processing', 'completed', 'cancelled'];
export const PAYMENT_STATUSES: readonly PaymentStatus[] = ['unpaid', 'pending', 'paid', 'failed', 'refunded'];
export const FULFILLMENT_STATUSES: readonly FulfillmentStatus[] = ['unfulfilled', 'preparing', 'ready', 'shipped', 'delivered', 'cancelled'];
export const DATE_FILTERS = [
  { value: 'today', label: 'Today' },
  { value: 'week', label: 'This week' },
  { value: 'month', label: 'This month' },
] as const;

export type OrderItem = { id: string; productId: string; productName: string; sku: string; quantity: number; unitPrice: number };
export type OrderNote = { id: string; authorId: string; body: string; createdAt: string };
export type OrderTimelineEntry = { id: string; title: string; body: string; createdAt: string };

export type Order = {
  id: string;
  version?: number;
  orderNumber: string;
  customerId: string;
  /** The server's copy of the customer's name, for rows whose customer is not loaded here. */
  customerName?: string;
  status: string;
  paymentStatus: string;
  fulfillmentStatus: string;
  items: OrderItem[];
  subtotal: number;
  discount: number;
  deliveryFee: number;
  total: number;
  currency: string;
  deliveryAddress: string;
  assignedAgentId?: string;
  notes: OrderNote[];
  createdAt: string;
  updatedAt: string;
  timeline: OrderTimelineEntry[];
  /** True for records read from the detail endpoint. */
  full?: boolean;
};

export type OrderLineValues = { id: string; productId: string; productName: string; sku: string; quantity: number; unitPrice: number };

export type OrderFormValues = {
  customerId: string;
  items: OrderLineValues[];
  discount: number;
  deliveryFee: number;
  paymentStatus: string;
  fulfillmentStatus: string;
  status: string;
  deliveryAddress: string;
  assignedAgentId?: string;
  note: string;
};

export type OrderSort = 'newest' | 'oldest' | 'total-desc' | 'total-asc' | string;

export type OrderFilters = {
  search: string;
  customerId: string;
  status: string;
  paymentStatus: string;
  fulfillmentStatus: string;
  date: string;
  sort: OrderSort;
  page: number;
  pageSize: number;
};

export const DEFAULT_ORDER_FILTERS: OrderFilters = {
  search: '',
  customerId: 'all',
  status: 'all',
  paymentStatus: 'all',
  fulfillmentStatus: 'all',
  date: 'all',
  sort: 'newest',
  page: 1,
  pageSize: 8,
};

export type OrderPage = { items: Order[]; total: number };
export type Option = { id: string; name: string };
