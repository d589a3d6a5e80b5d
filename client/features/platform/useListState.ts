import { useState } from 'react';

export const PAGE_SIZE = 20;

/** Page, search text and reload counter of one list section; typing returns to the first page. */
export function useListState() {
  const [pageIndex, setPageIndex] = useState(0);
  const [search, setSearchText] = useState('');
  const [reloads, setReloads] = useState(0);
  const [pageSize, setPageSizeValue] = useState(PAGE_SIZE);
  return {
    pageSize,
    setPageSize: (size: number) => {
      setPageSizeValue(size);
      setPageIndex(0);
    },
    pageIndex,
    search,
    reloads,
    setPageIndex,
    setSearch: (text: string) => {
      setSearchText(text);
      setPageIndex(0);
    },
    reload: () => setReloads((n) => n + 1),
    key: `${pageIndex}|${pageSize}|${search}|${reloads}`,
    params: { search: search.trim(), limit: pageSize, offset: pageIndex * pageSize },
  };
}
