import { describe, expect, it } from 'vitest';
import { paginationFigures } from './pagination';

describe('paginationFigures', () => {
  it.each([
    { total: 0, page: 0, size: 20, count: 'No results', pageText: '1 / 1', back: false, forward: false },
    { total: 45, page: 2, size: 20, count: '41–45 of 45', pageText: '3 / 3', back: true, forward: false },
    { total: 45, page: 0, size: 20, count: '1–20 of 45', pageText: '1 / 3', back: false, forward: true },
    { total: 12345, page: 1, size: 100, count: '101–200 of 12,345', pageText: '2 / 124', back: true, forward: true },
    { total: 20, page: 0, size: 20, count: '1–20 of 20', pageText: '1 / 1', back: false, forward: false },
  ])('$total rows, page $page of size $size', ({ total, page, size, count, pageText, back, forward }) => {
    const figures = paginationFigures(total, page, size);
    expect(figures.countText).toBe(count);
    expect(figures.pageText).toBe(pageText);
    expect(figures.canGoBack).toBe(back);
    expect(figures.canGoForward).toBe(forward);
  });
});
