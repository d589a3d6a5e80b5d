import { useEffect, useMemo } from 'react';
import type { ListController } from '../../../ui/useListController';
import { useAppStore } from '../../../core/store/appStore';
import type { CustomerFilters } from '../model';

/** Address-query keys of the list's filters; `q` and `page` are the list controller's own. */
export const QUERY_KEYS = { status: 'status', tagId: 'tag', assignedAgentId: 'agent' } as const;

export function customerQueryOf(list: Pick<ListController, 'search' | 'filters' | 'pageIndex'>): Partial<CustomerFilters> {
  return {
    search: list.search,
    status: list.filters[QUERY_KEYS.status] || 'all',
    tagId: list.filters[QUERY_KEYS.tagId] || 'all',
    assignedAgentId: list.filters[QUERY_KEYS.assignedAgentId] || 'all',
    page: list.pageIndex + 1,
  };
}

/** The store's list query follows the address query; each change reloads the list once. */
export function useCustomerQuerySync(list: ListController, enabled: boolean): void {
  const apply = useAppStore((s) => s.applyCustomerQuery);
  const query = useMemo(() => customerQueryOf(list), [list]);
  const key = JSON.stringify(query);
  useEffect(() => {
    if (enabled) void apply(JSON.parse(key) as Partial<CustomerFilters>);
  }, [apply, key, enabled]);
}
