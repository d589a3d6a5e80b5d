import type { Order, OrderFormValues, OrderLineValues } from './model';

export type FormTotals = { subtotal: number; discount: number; delivery: number; total: number };

/** The form's live totals; the server computes the stored ones the same way. */
export function formTotals(values: Pick<OrderFormValues, 'items' | 'discount' | 'deliveryFee'>): FormTotals {
  const subtotal = values.items.reduce((sum, l) => sum + safe(l.quantity) * safe(l.unitPrice), 0);
  const discount = Math.max(0, safe(values.discount));
  const delivery = Math.max(0, safe(values.deliveryFee));
  return { subtotal, discount, delivery, total: Math.max(0, subtotal - discount + delivery) };
}

function safe(n: number): number {
  return Number.isFinite(n) ? n : 0;
}

export type ProductChoice = { id: string; name: string; sku: string; price: number };

/** "Add product": the same product again grows its line by one. */
export function addLine(lines: OrderLineValues[], product: ProductChoice): OrderLineValues[] {
  if (lines.some((l) => l.productId === product.id)) {
    return lines.map((l) => (l.productId === product.id ? { ...l, quantity: l.quantity + 1 } : l));
  }
  return [...lines, { id: `line-draft-${product.id}`, productId: product.id, productName: product.name, sku: product.sku, quantity: 1, unitPrice: product.price }];
}

/** The first problem of the lines, for the form to show before anything is sent. */
export function lineProblem(lines: OrderLineValues[]): string | undefined {
  for (const l of lines) {
    if (!Number.isInteger(l.quantity) || l.quantity < 1) return `Quantity of ${l.productName} must be a whole number of at least 1.`;
    if (!Number.isFinite(l.unitPrice) || l.unitPrice < 0) return `Unit price of ${l.productName} must be 0 or more.`;
    if (Math.round(l.unitPrice * 100) !== Number((l.unitPrice * 100).toFixed(6))) return `Unit price of ${l.productName} has more than two decimals.`;
  }
  return undefined;
}

export function newOrderValues(): OrderFormValues {
  return {
    customerId: '',
    items: [],
    discount: 0,
    deliveryFee: 0,
    paymentStatus: 'unpaid',
    fulfillmentStatus: 'unfulfilled',
    status: 'draft',
    deliveryAddress: '',
    note: '',
  };
}

export function orderValuesOf(order: Order): OrderFormValues {
  const values: OrderFormValues = {
    customerId: order.customerId,
    items: order.items.map((i) => ({ ...i })),
    discount: order.discount,
    deliveryFee: order.deliveryFee,
    paymentStatus: order.paymentStatus,
    fulfillmentStatus: order.fulfillmentStatus,
    status: order.status,
    deliveryAddress: order.deliveryAddress,
    note: '',
  };
  if (order.assignedAgentId) values.assignedAgentId = order.assignedAgentId;
  return values;
}

type Tone = string;
/** Payment badge tone (a status of the shared badge). */
export function paymentTone(status: string): Tone {
  return ({ paid: 'success', unpaid: 'pending', pending: 'waiting', failed: 'failed' } as Record<string, string>)[status] ?? 'neutral';
}

export function fulfillmentTone(status: string): Tone {
  return (
    ({ delivered: 'delivered', shipped: 'in_progress', preparing: 'pending', ready: 'scheduled', unfulfilled: 'draft', cancelled: 'cancelled' } as Record<string, string>)[status] ??
    'neutral'
  );
}

export function linesChanged(before: Order, values: OrderFormValues): boolean {
  const shape = (l: { productName: string; quantity: number; unitPrice: number; sku: string }) => `${l.productName}|${l.quantity}|${l.unitPrice}|${l.sku}`;
  return before.items.map(shape).join('\n') !== values.items.map(shape).join('\n');
}
