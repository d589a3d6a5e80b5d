import type { AppState } from '../../core/store/types';
import type { SearchProvider } from '../../ui/manifest';
import { loadedRecords } from '../../ui/searchSources';

const grouped = (n: number) => new Intl.NumberFormat('en-KE').format(n);

function customerOf(state: AppState, id: string) {
  return state.customers.find((c) => c.id === id) ?? state.visibleCustomers.find((c) => c.id === id);
}

export const orderSearch: SearchProvider = {
  type: 'Order',
  records: (state) =>
    loadedRecords(state.visibleOrders, state.orders).map((o) => {
      const customer = customerOf(state, o.customerId);
      const name = customer ? `${customer.firstName} ${customer.lastName}` : 'Unknown customer';
      return {
        id: o.id,
        type: 'Order',
        label: `Order ${o.orderNumber}`,
        supportingText: `${o.status} - KES ${grouped(o.total)} - ${name}`,
        route: `/app/orders/${o.id}`,
        keywords: [o.orderNumber, o.status, o.paymentStatus, o.fulfillmentStatus, customer?.firstName ?? '', customer?.lastName ?? ''],
      };
    }),
};

export const productSearch: SearchProvider = {
  type: 'Product',
  records: (state) =>
    loadedRecords(state.visibleProducts, state.products).map((p) => ({
      id: p.id,
      type: 'Product',
      label: p.name,
      supportingText: `${p.sku} - ${p.availability} - KES ${grouped(p.price)}`,
      route: `/app/products/${p.id}`,
      keywords: [p.name, p.sku, p.category, p.availability],
    })),
};

export const catalogueSearch: SearchProvider = {
  type: 'Catalogue',
  records: (state) =>
    loadedRecords(state.visibleCatalogues, state.catalogues).map((c) => ({
      id: c.id,
      type: 'Catalogue',
      label: c.name,
      supportingText: `${c.status} - ${c.productIds.length} products`,
      route: `/app/catalogues/${c.id}`,
      keywords: [c.name, c.status, c.description],
    })),
};
