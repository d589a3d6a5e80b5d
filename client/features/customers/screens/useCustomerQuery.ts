import { useEffect, useMemo } from 'react';
import { useSearchParams } from 'react-router';
import type { ListController } from '../../../ui/useListController';
import { useAppStore } from '../../../core/store/appStore';
import { DEFAULT_CUSTOMER_FILTERS, type CustomerFilters } from '../model';

/** Address-query keys of the list's filters; `q`, `page` and `size` are the list controller's own. */
export const QUERY_KEYS = { status: 'status', tagId: 'tag', assignedAgentId: 'agent', includeArchived: 'archived' } as const;

/**
 * The store's list query read from the address, which holds every filter, the page and the page
 * size, so a filter change that drops the page in one drops it in the other. Without `size` the
 * list keeps its own 8-row pages.
 */
export function customerQueryOf(
  list: Pick<ListController, 'search' | 'filters' | 'pageIndex' | 'pageSize'>,
  sizeChosen: boolean,
): Partial<CustomerFilters> {
  return {
    search: list.search,
    status: list.filters[QUERY_KEYS.status] || 'all',
    tagId: list.filters[QUERY_KEYS.tagId] || 'all',
    assignedAgentId: list.filters[QUERY_KEYS.assignedAgentId] || 'all',
    includeArchived: list.filters[QUERY_KEYS.includeArchived] === 'true',
    page: list.pageIndex + 1,
    pageSize: sizeChosen ? list.pageSize : DEFAULT_CUSTOMER_FILTERS.pageSize,
  };
}

/** The store's list query follows the address query; each change reloads the list once. */
export function useCustomerQuerySync(list: ListController, enabled: boolean): void {
  const apply = useAppStore((s) => s.applyCustomerQuery);
  const [params] = useSearchParams();
  const sizeChosen = params.has('size');
  const query = useMemo(() => customerQueryOf(list, sizeChosen), [list, sizeChosen]);
  const key = JSON.stringify(query);
  useEffect(() => {
    if (enabled) void apply(JSON.parse(key) as Partial<CustomerFilters>);
  }, [apply, key, enabled]);
}
