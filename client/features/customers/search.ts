import type { SearchProvider } from '../../ui/manifest';
import { loadedRecords } from '../../ui/searchSources';

export const customerSearch: SearchProvider = {
  type: 'Customer',
  records: (state) =>
    loadedRecords(state.visibleCustomers, state.customers).map((c) => ({
      id: c.id,
      type: 'Customer',
      label: `${c.firstName} ${c.lastName}`,
      supportingText: `${c.phone} - ${c.status}`,
      route: `/app/customers/${c.id}`,
      keywords: [c.firstName, c.lastName, c.phone, c.email ?? '', c.status],
    })),
};
