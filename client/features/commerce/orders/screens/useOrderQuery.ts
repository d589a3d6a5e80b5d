import { useEffect, useMemo } from 'react';
import { useSearchParams } from 'react-router';
import { useAppStore } from '../../../../core/store/appStore';
import type { ListController } from '../../../../ui/useListController';
import type { OrderFilters } from '../model';

export const ORDER_QUERY_KEYS = { status: 'status', payment: 'payment', date: 'date' } as const;

/** Rows a page: the Part's 8 until the user picks a size in the pager. */
export function usePageSize(list: ListController, fallback = 8): number {
  const [params] = useSearchParams();
  return params.has('size') ? list.pageSize : fallback;
}

/** The store's order query follows the address query; each change reloads once. */
export function useOrderQuerySync(list: ListController, pageSize: number, enabled: boolean): void {
  const apply = useAppStore((s) => s.applyOrderQuery);
  const query = useMemo<Partial<OrderFilters>>(
    () => ({
      search: list.search,
      status: list.filters[ORDER_QUERY_KEYS.status] || 'all',
      paymentStatus: list.filters[ORDER_QUERY_KEYS.payment] || 'all',
      date: list.filters[ORDER_QUERY_KEYS.date] || 'all',
      page: list.pageIndex + 1,
      pageSize,
    }),
    [list, pageSize],
  );
  const key = JSON.stringify(query);
  useEffect(() => {
    if (enabled) void apply(JSON.parse(key) as Partial<OrderFilters>);
  }, [apply, key, enabled]);
}
