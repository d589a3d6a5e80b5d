export type PaginationFigures = {
  pageCount: number;
  countText: string;
  pageText: string;
  canGoBack: boolean;
  canGoForward: boolean;
};

const grouped = new Intl.NumberFormat('en-US');

export function paginationFigures(totalRows: number, pageIndex: number, pageSize: number): PaginationFigures {
  const pageCount = Math.max(1, Math.ceil(totalRows / pageSize));
  const first = pageIndex * pageSize + 1;
  const last = Math.min((pageIndex + 1) * pageSize, totalRows);
  return {
    pageCount,
    countText: totalRows === 0 ? 'No results' : `${first}–${last} of ${grouped.format(totalRows)}`,
    pageText: `${pageIndex + 1} / ${pageCount}`,
    canGoBack: pageIndex > 0,
    canGoForward: pageIndex < pageCount - 1,
  };
}
