export const PAGE_SIZES = [10, 20, 50, 100] as const;
export type SortEntry = { id: string; desc: boolean };

export type ListQueryOptions = {
  defaultSortField?: string;
  defaultSortDesc?: boolean;
  defaultPageSize?: number;
};

export type ListQueryState = {
  pageIndex: number;
  pageSize: number;
  sorting: SortEntry[];
  search: string;
  filters: Record<string, string>;
};

const RESERVED = new Set(['page', 'size', 'sort', 'q']);

export function normalisePageSize(size: number): number {
  return (PAGE_SIZES as readonly number[]).includes(size) ? size : 20;
}

function readPage(raw: string | null): number {
  if (raw === null || !/^\d+$/.test(raw.trim())) return 0;
  return Number.parseInt(raw, 10);
}

function readSorting(raw: string | null, options: ListQueryOptions): SortEntry[] {
  if (raw) {
    const desc = raw.startsWith('-');
    const id = desc ? raw.slice(1) : raw;
    if (id) return [{ id, desc }];
  }
  if (options.defaultSortField) {
    return [{ id: options.defaultSortField, desc: options.defaultSortDesc ?? false }];
  }
  return [];
}

export function readListQuery(params: URLSearchParams, options: ListQueryOptions = {}): ListQueryState {
  const filters: Record<string, string> = {};
  for (const [key, value] of params) {
    if (!RESERVED.has(key)) filters[key] = value;
  }
  const size = params.get('size');
  return {
    pageIndex: readPage(params.get('page')),
    pageSize: size === null ? normalisePageSize(options.defaultPageSize ?? 20) : normalisePageSize(Number(size)),
    sorting: readSorting(params.get('sort'), options),
    search: params.get('q') ?? '',
    filters,
  };
}

type Edit = (params: URLSearchParams) => void;

function edit(params: URLSearchParams, change: Edit): URLSearchParams {
  const next = new URLSearchParams(params);
  change(next);
  return next;
}

function removeFilters(params: URLSearchParams): void {
  for (const key of [...params.keys()]) {
    if (!RESERVED.has(key)) params.delete(key);
  }
}

export const listQueryEdits = {
  setPage: (params: URLSearchParams, pageIndex: number) =>
    edit(params, (p) => (pageIndex === 0 ? p.delete('page') : p.set('page', String(pageIndex)))),
  setPageSize: (params: URLSearchParams, size: number) =>
    edit(params, (p) => {
      p.set('size', String(normalisePageSize(size)));
      p.delete('page');
    }),
  setSorting: (params: URLSearchParams, sorting: readonly SortEntry[]) =>
    edit(params, (p) => {
      const first = sorting[0];
      if (!first) p.delete('sort');
      else p.set('sort', first.desc ? `-${first.id}` : first.id);
    }),
  setSearch: (params: URLSearchParams, text: string) =>
    edit(params, (p) => {
      p.delete('page');
      const trimmed = text.trim();
      if (trimmed) p.set('q', trimmed);
      else p.delete('q');
    }),
  setFilter: (params: URLSearchParams, name: string, value: string) =>
    edit(params, (p) => {
      p.delete('page');
      if (value) p.set(name, value);
      else p.delete(name);
    }),
  setFilters: (params: URLSearchParams, filters: Readonly<Record<string, string>>) =>
    edit(params, (p) => {
      p.delete('page');
      removeFilters(p);
      for (const [name, value] of Object.entries(filters)) {
        if (value && !RESERVED.has(name)) p.set(name, value);
      }
    }),
  clearFilters: (params: URLSearchParams) =>
    edit(params, (p) => {
      p.delete('page');
      p.delete('q');
      removeFilters(p);
    }),
  clearAll: () => new URLSearchParams(),
};
