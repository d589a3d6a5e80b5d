import { useEffect } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import type { ListController } from '../../../ui/useListController';
import type { TicketFilters } from '../model';

/** The address-query keys the list reads besides the list controller's own. */
export const TICKET_QUERY_KEYS = ['status', 'priority', 'category'] as const;

export function ticketQueryOf(list: Pick<ListController, 'search' | 'filters' | 'pageIndex' | 'pageSize'>): Partial<TicketFilters> {
  return {
    search: list.search,
    status: list.filters.status || 'all',
    priority: list.filters.priority || 'all',
    category: list.filters.category || 'all',
    page: list.pageIndex + 1,
    pageSize: list.pageSize,
  };
}

/** The store's list query follows the address query; each change reloads the list once. */
export function useTicketQuerySync(list: ListController, enabled: boolean): void {
  const apply = useAppStore((s) => s.applyTicketQuery);
  const key = JSON.stringify(ticketQueryOf(list));
  useEffect(() => {
    if (enabled) void apply(JSON.parse(key) as Partial<TicketFilters>);
  }, [apply, key, enabled]);
}
