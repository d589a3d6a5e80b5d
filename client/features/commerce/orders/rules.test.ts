import { describe, expect, it } from 'vitest';
import { mapOrderDetail, mapOrderSummary, orderListQuery } from './api';
import { DEFAULT_ORDER_FILTERS } from './model';
import { addLine, formTotals, fulfillmentTone, lineProblem, paymentTone } from './rules';

const coffee = { id: 'p-1', name: 'Coffee', sku: 'COF', price: 950 };

describe('order form rules', () => {
  it.each([
    [[{ quantity: 2, unitPrice: 100 }], 50, 20, { subtotal: 200, discount: 50, delivery: 20, total: 170 }],
    [[{ quantity: 1, unitPrice: 100 }], 500, 20, { subtotal: 100, discount: 500, delivery: 20, total: 0 }],
    [[], -5, -3, { subtotal: 0, discount: 0, delivery: 0, total: 0 }],
    [[{ quantity: Number.NaN, unitPrice: 10 }], 0, 0, { subtotal: 0, discount: 0, delivery: 0, total: 0 }],
  ])('totals of %j with discount %s and delivery %s', (lines, discount, deliveryFee, expected) => {
    const items = lines.map((l, i) => ({ id: `l${i}`, productId: '', productName: 'x', sku: '', ...l }));
    expect(formTotals({ items, discount, deliveryFee })).toEqual(expected);
  });

  it('adds the same product twice as one line of two', () => {
    const once = addLine([], coffee);
    expect(once).toEqual([{ id: 'line-draft-p-1', productId: 'p-1', productName: 'Coffee', sku: 'COF', quantity: 1, unitPrice: 950 }]);
    expect(addLine(once, coffee)).toEqual([{ ...once[0], quantity: 2 }]);
  });

  it('names the first bad line', () => {
    const line = { id: 'l', productId: '', productName: 'Tea', sku: '', quantity: 1, unitPrice: 1 };
    expect(lineProblem([line])).toBeUndefined();
    expect(lineProblem([{ ...line, quantity: 1.5 }])).toMatch(/whole number/);
    expect(lineProblem([{ ...line, quantity: 0 }])).toMatch(/whole number/);
    expect(lineProblem([{ ...line, unitPrice: -1 }])).toMatch(/0 or more/);
    expect(lineProblem([{ ...line, unitPrice: 1.005 }])).toMatch(/two decimals/);
  });

  it('gives each payment and fulfilment status its badge tone', () => {
    expect(['paid', 'unpaid', 'pending', 'failed', 'refunded'].map(paymentTone)).toEqual(['success', 'pending', 'waiting', 'failed', 'neutral']);
    expect(['delivered', 'shipped', 'preparing', 'ready', 'unfulfilled', 'cancelled', 'lost'].map(fulfillmentTone)).toEqual([
      'delivered',
      'in_progress',
      'pending',
      'scheduled',
      'draft',
      'cancelled',
      'neutral',
    ]);
  });
});

describe('order wire', () => {
  it('sends the date, sort and page size, and no filter that is "all"', () => {
    expect(orderListQuery(DEFAULT_ORDER_FILTERS)).toBe('page=1&page_size=8&sort=created_desc');
    expect(orderListQuery({ ...DEFAULT_ORDER_FILTERS, search: 'ORD', status: 'draft', date: 'week', sort: 'total-asc', pageSize: 50 })).toBe(
      'search=ORD&status=draft&date=week&page=1&page_size=50&sort=total_asc',
    );
    expect(orderListQuery({ ...DEFAULT_ORDER_FILTERS, sort: 'whatever' })).toContain('sort=updated_desc');
  });

  it('maps a summary with placeholder lines and a detail with parsed amounts', () => {
    const summary = mapOrderSummary({ id: 'o1', order_number: 'ORD-2026-000001', item_count: 2, grand_total: '1250.50', assigned_membership_id: null });
    expect(summary.items.map((i) => i.id)).toEqual(['o1-item-0', 'o1-item-1']);
    expect(summary.total).toBe(1250.5);
    expect(summary.assignedAgentId).toBeUndefined();
    const detail = mapOrderDetail({
      id: 'o1',
      items: [{ id: 'i1', product_id: null, product_name: 'Tea', sku: null, quantity: 3, unit_price: '10.25' }],
      subtotal: '30.75',
      discount_total: '0.75',
      shipping_total: '5.00',
      grand_total: '35.00',
    });
    expect(detail.items[0]).toEqual({ id: 'i1', productId: '', productName: 'Tea', sku: '', quantity: 3, unitPrice: 10.25 });
    expect([detail.subtotal, detail.discount, detail.deliveryFee, detail.total, detail.currency]).toEqual([30.75, 0.75, 5, 35, 'KES']);
  });
});
