import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';
import type { SearchRecord } from '../../core/store/services';
import type { FeatureManifest } from '../../ui/manifest';
import { CommandPalette } from './CommandPalette';
import { paletteNavigation, rankNavigation, rankRecords } from './paletteRules';
import { createSearchEngine, matchRecords, orderedProviders } from './searchEngine';

const rec = (id: string, type: string, label: string, keywords: string[] = [], supportingText?: string): SearchRecord => ({
  id,
  type,
  label,
  supportingText,
  route: `/app/${type.toLowerCase()}s/${id}`,
  keywords,
});

const amina = rec('c1', 'Customer', 'Amina Njeri', ['Amina', 'Njeri', '+254700111222', 'amina@duka.example', 'active'], '+254700111222 - active');
const order = rec('o1', 'Order', 'Order ORD-2026-0007', ['ORD-2026-0007', 'confirmed'], 'confirmed - KES 3,600 - Amina Njeri');

describe('search matching', () => {
  it('answers the first eight records for an empty query, in index order', () => {
    const many = Array.from({ length: 12 }, (_, i) => rec(`r${i}`, 'Customer', `Name ${i}`));
    expect(matchRecords('   ', many).map((r) => r.id)).toEqual(many.slice(0, 8).map((r) => r.id));
  });

  it.each([
    { name: 'an e-mail keyword that is not shown', query: 'AMINA@duka.example', ids: ['c1'] },
    { name: 'trimmed, any case', query: '  ord-2026 ', ids: ['o1'] },
    { name: 'supporting text', query: 'kes 3,600', ids: ['o1'] },
    { name: 'regex characters as text', query: '.*', ids: [] },
    { name: 'an unbalanced pattern', query: '(a|b)[', ids: [] },
    { name: 'five thousand characters', query: 'x'.repeat(5000), ids: [] },
    { name: 'every type in index order', query: 'amina', ids: ['c1', 'o1'] },
  ])('matches $name', ({ query, ids }) => {
    expect(matchRecords(query, [amina, order]).map((r) => r.id)).toEqual(ids);
  });

  it('orders providers by record type whatever the manifest order', async () => {
    const provider = (type: string) => ({ type, records: () => [rec(type, type, type)] });
    const manifests: FeatureManifest[] = [
      { id: 'x', search: [provider('AuditEvent'), provider('Order')] },
      { id: 'y', search: [provider('Unknown'), provider('Customer')] },
    ];
    expect(orderedProviders(manifests).map((p) => p.type)).toEqual(['Customer', 'Order', 'AuditEvent', 'Unknown']);
    const engine = createSearchEngine(manifests);
    const index = engine.buildIndex(useAppStore.getState());
    expect(await engine.search('', index)).toHaveLength(4);
  });
});

describe('palette ranking', () => {
  const screens = paletteNavigation([
    { id: 'orders', label: 'Orders', route: '/app/orders', icon: () => null },
    { id: 'customers', label: 'Customers', route: '/app/customers', icon: () => null },
  ]);

  it('never hides a record the search matched, even through a hidden keyword', () => {
    expect(rankRecords([order, amina], 'amina@duka').map((r) => r.id).sort()).toEqual(['c1', 'o1']);
    expect(rankRecords([order, amina], 'Customer Amina').map((r) => r.id)).toEqual(['c1', 'o1']);
    expect(rankRecords([amina, order], 'Order ORD').map((r) => r.id)).toEqual(['o1', 'c1']);
  });

  it('narrows screens by fuzzy subsequence and names them "Open …"', () => {
    expect(screens.map((s) => [s.id, s.label])).toEqual([
      ['nav:orders', 'Open Orders'],
      ['nav:customers', 'Open Customers'],
    ]);
    expect(rankNavigation(screens, 'cstmr').map((s) => s.id)).toEqual(['nav:customers']);
    expect(rankNavigation(screens, 'zzz')).toEqual([]);
    expect(rankNavigation(screens, '').length).toBe(2);
  });
});

const session: Session = {
  id: 'u1',
  user: { id: 'u1', name: 'Wanjiru Kamau', email: 'owner@shop.example', role: 'Owner', avatarInitials: 'WK' },
  organization: { id: 'o1', name: 'Savanna Goods', businessEmail: 'owner@shop.example', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
  authenticatedAt: '2026-03-01T09:00:00Z',
  method: 'email',
  permissions: ['customers.view', 'orders.view', 'dashboard.view'],
};

function Where() {
  return <p data-testid="path">{useLocation().pathname}</p>;
}

function renderPalette() {
  render(
    <MemoryRouter initialEntries={['/app/dashboard']}>
      <Routes>
        <Route
          path="*"
          element={
            <>
              <CommandPalette />
              <Where />
            </>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
}

describe('CommandPalette', () => {
  beforeAll(() => {
    // The list measures itself; the test page has no layout.
    globalThis.ResizeObserver ??= class {
      observe() {}
      unobserve() {}
      disconnect() {}
    };
    Element.prototype.scrollIntoView ??= () => {};
  });
  beforeEach(() => {
    useAppStore.configure({ search: createSearchEngine([{ id: 't', search: [{ type: 'Customer', records: () => [amina] }, { type: 'Order', records: () => [order] }] }]) });
    useAppStore.setState({ session, roles: [] });
    useAppStore.getState().closeSearch();
  });
  afterEach(cleanup);

  it('finds a customer by e-mail and opens it with the keyboard', async () => {
    await useAppStore.getState().openSearch();
    renderPalette();
    const dialog = screen.getByRole('dialog');
    await userEvent.type(within(dialog).getByPlaceholderText('Search customers, conversations, orders, products...'), 'amina@duka');
    const item = await within(dialog).findByRole('option', { name: /Amina Njeri/ });
    expect(within(item).getByText('Customer')).toBeInTheDocument();
    await userEvent.keyboard('{Enter}');
    expect(screen.getByTestId('path')).toHaveTextContent('/app/customers/c1');
    expect(useAppStore.getState()).toMatchObject({ isSearchOpen: false, searchQuery: '', searchResults: [] });
  });

  it('moves the highlight with the arrows across records and screens', async () => {
    await useAppStore.getState().openSearch();
    renderPalette();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('group', { name: 'Navigate' })).toHaveTextContent('Open Customers');
    expect(within(dialog).queryByText(/Open Platform Admin/)).toBeNull();
    await userEvent.type(within(dialog).getByRole('combobox'), 'or');
    await within(dialog).findByRole('option', { name: /Order ORD-2026-0007/ });
    await userEvent.keyboard('{ArrowDown}{Enter}');
    expect(screen.getByTestId('path').textContent).toMatch(/^\/app\/(orders|customers)/);
  });

  it('says nothing matches, quoting the text, when no entry is left', async () => {
    await useAppStore.getState().openSearch();
    renderPalette();
    const dialog = screen.getByRole('dialog');
    await userEvent.type(within(dialog).getByRole('combobox'), 'qqq[[');
    expect(await within(dialog).findByText('No records match "qqq["')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(useAppStore.getState().isSearchOpen).toBe(false);
  });
});
