import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchResult } from '../model';
import { ConsoleSearch } from './ConsoleSearch';

function renderSearch(search: (q: string) => Promise<SearchResult[]>) {
  render(
    <MemoryRouter initialEntries={['/platform-admin/overview']}>
      <Routes>
        <Route path="/platform-admin/overview" element={<ConsoleSearch search={search} />} />
        <Route path="/platform-admin/*" element={<p>Moved</p>} />
      </Routes>
    </MemoryRouter>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Search everything' }));
  return screen.getByRole('combobox');
}

const result = (category: string, title: string, extra: Partial<SearchResult> = {}): SearchResult => ({
  id: title,
  category,
  title,
  subtitle: `${title} subtitle`,
  linkSection: `workspaces/${title}`,
  ...extra,
});

describe('ConsoleSearch', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    // The list measures itself; jsdom has neither of these.
    vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
    Element.prototype.scrollIntoView = () => undefined;
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('asks for two characters, then sends one request 250 ms after the last keystroke', async () => {
    const search = vi.fn(async () => [] as SearchResult[]);
    const input = renderSearch(search);
    fireEvent.change(input, { target: { value: 'a' } });
    expect(screen.getByText('Keep typing (minimum 2 characters)...')).toBeInTheDocument();
    fireEvent.change(input, { target: { value: 'ab' } });
    act(() => vi.advanceTimersByTime(200));
    fireEvent.change(input, { target: { value: ' abc ' } });
    act(() => vi.advanceTimersByTime(249));
    expect(search).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith('abc');
    expect(screen.getByText('No matches for "abc"')).toBeInTheDocument();
  });

  it('groups results in the fixed order and opens the chosen one', async () => {
    const search = vi.fn(async () => [
      result('order', 'ORD-1', { workspaceName: 'Acme' }),
      result('user', 'Baraka'),
      result('workspace', 'Acme'),
      result('unknown', 'Hidden'),
    ]);
    const input = renderSearch(search);
    fireEvent.change(input, { target: { value: 'ac' } });
    await act(async () => vi.advanceTimersByTime(250));
    const headings = screen.getAllByText(/^(Workspaces|Users|Orders)$/).map((el) => el.textContent);
    expect(headings).toEqual(['Workspaces', 'Users', 'Orders']);
    expect(screen.queryByText('Hidden')).toBeNull();
    expect(screen.getByText('Acme', { selector: '.platform-search-aside' })).toBeInTheDocument();
    fireEvent.click(screen.getByText('ORD-1'));
    expect(screen.getByText('Moved')).toBeInTheDocument();
  });
});
