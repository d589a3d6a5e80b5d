import { useCallback, useMemo } from 'react';
import { useSearchParams } from 'react-router';
import { listQueryEdits, readListQuery, type ListQueryOptions, type ListQueryState, type SortEntry } from './listQuery';

export type ListController = ListQueryState & {
  setPage: (pageIndex: number) => void;
  setPageSize: (size: number) => void;
  setSorting: (sorting: SortEntry[]) => void;
  setSearch: (text: string) => void;
  setFilter: (name: string, value: string) => void;
  setFilters: (filters: Record<string, string>) => void;
  clearFilters: () => void;
  clearAll: () => void;
};

/** Keeps a list's page, size, sort, search and filters in the address query of the current path. */
export function useListController(options: ListQueryOptions = {}): ListController {
  const [params, setParams] = useSearchParams();
  const { defaultSortField, defaultSortDesc, defaultPageSize } = options;
  const state = useMemo(
    () => readListQuery(params, { defaultSortField, defaultSortDesc, defaultPageSize }),
    [params, defaultSortField, defaultSortDesc, defaultPageSize],
  );
  const apply = useCallback(
    (change: (current: URLSearchParams) => URLSearchParams) => setParams((current) => change(current)),
    [setParams],
  );

  return useMemo(
    () => ({
      ...state,
      setPage: (pageIndex) => apply((p) => listQueryEdits.setPage(p, pageIndex)),
      setPageSize: (size) => apply((p) => listQueryEdits.setPageSize(p, size)),
      setSorting: (sorting) => apply((p) => listQueryEdits.setSorting(p, sorting)),
      setSearch: (text) => apply((p) => listQueryEdits.setSearch(p, text)),
      setFilter: (name, value) => apply((p) => listQueryEdits.setFilter(p, name, value)),
      setFilters: (filters) => apply((p) => listQueryEdits.setFilters(p, filters)),
      clearFilters: () => apply((p) => listQueryEdits.clearFilters(p)),
      clearAll: () => apply(() => listQueryEdits.clearAll()),
    }),
    [state, apply],
  );
}
