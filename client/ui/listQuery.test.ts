import { describe, expect, it } from 'vitest';
import { listQueryEdits, readListQuery } from './listQuery';

const q = (text: string) => new URLSearchParams(text);

describe('readListQuery', () => {
  it.each([
    ['size=30', { pageSize: 20 }],
    ['size=50', { pageSize: 50 }],
    ['page=-2', { pageIndex: 0 }],
    ['page=two', { pageIndex: 0 }],
    ['page=3', { pageIndex: 3 }],
    ['sort=-createdAt', { sorting: [{ id: 'createdAt', desc: true }] }],
    ['sort=name', { sorting: [{ id: 'name', desc: false }] }],
    ['q=maria', { search: 'maria' }],
  ])('%s', (query, expected) => {
    expect(readListQuery(q(query))).toMatchObject(expected);
  });

  it('treats every other parameter as a filter and falls back to the default sort', () => {
    const state = readListQuery(q('status=open&priority=high&page=1&q=x'), {
      defaultSortField: 'updatedAt',
      defaultSortDesc: true,
    });
    expect(state.filters).toEqual({ status: 'open', priority: 'high' });
    expect(state.sorting).toEqual([{ id: 'updatedAt', desc: true }]);
  });
});

describe('listQueryEdits', () => {
  const start = q('page=3&size=50&sort=-createdAt&q=abc&status=open&owner=me');

  it.each([
    ['setPage 0 removes page', listQueryEdits.setPage(start, 0), 'size=50&sort=-createdAt&q=abc&status=open&owner=me'],
    ['setPage 2 writes it', listQueryEdits.setPage(q(''), 2), 'page=2'],
    ['setPageSize normalises and resets page', listQueryEdits.setPageSize(start, 30), 'size=20&sort=-createdAt&q=abc&status=open&owner=me'],
    ['setSorting []', listQueryEdits.setSorting(start, []), 'page=3&size=50&q=abc&status=open&owner=me'],
    ['setSorting asc', listQueryEdits.setSorting(q(''), [{ id: 'name', desc: false }]), 'sort=name'],
    ['setSearch trims', listQueryEdits.setSearch(start, '  shoes '), 'size=50&sort=-createdAt&q=shoes&status=open&owner=me'],
    ['setSearch blank removes q', listQueryEdits.setSearch(start, '   '), 'size=50&sort=-createdAt&status=open&owner=me'],
    ['setFilter writes', listQueryEdits.setFilter(start, 'status', 'closed'), 'size=50&sort=-createdAt&q=abc&status=closed&owner=me'],
    ['setFilter empty removes', listQueryEdits.setFilter(start, 'owner', ''), 'size=50&sort=-createdAt&q=abc&status=open'],
    ['setFilters replaces all filters', listQueryEdits.setFilters(start, { tag: 'vip', status: '' }), 'size=50&sort=-createdAt&q=abc&tag=vip'],
    ['clearFilters keeps size and sort', listQueryEdits.clearFilters(start), 'size=50&sort=-createdAt'],
    ['clearAll empties', listQueryEdits.clearAll(), ''],
  ])('%s', (_name, result, expected) => {
    expect(result.toString()).toBe(q(expected).toString());
  });

  it('never changes the parameters it was given', () => {
    listQueryEdits.clearFilters(start);
    expect(start.get('page')).toBe('3');
  });
});
