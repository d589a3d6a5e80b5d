import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { makeSession } from '../permissions/testFixtures';
import { createAppStore } from './appStore';
import { failureText } from './failureText';
import type { LoadState, SliceCreator } from './types';

afterEach(() => vi.useRealTimers());

type CustomerTestSlice = {
  customers: string[];
  customerState: LoadState;
  customerTotal: number;
  customerFilters: { page: number };
  selectedMemberId: string | undefined;
  organizationSettings: { currency: string };
  setCustomerPage(page: number): void;
};

const customerSlice: SliceCreator<CustomerTestSlice> = (set) => ({
  customers: [],
  customerState: 'idle',
  customerTotal: 0,
  customerFilters: { page: 1 },
  selectedMemberId: undefined,
  organizationSettings: { currency: 'KES' },
  setCustomerPage: (page) => set({ customerFilters: { page } } as never),
});

describe('markEntityCacheState', () => {
  it('keeps the banner until every cached list came back from the server', () => {
    const store = createAppStore();
    const mark = store.getState().markEntityCacheState;
    mark('customers', true);
    mark('orders', false);
    expect(store.getState().isShowingCachedData).toBe(true);
    mark('products', true);
    mark('customers', false);
    expect([...store.getState().staleEntities]).toEqual(['products']);
    expect(store.getState().isShowingCachedData).toBe(true);
    mark('products', false);
    expect(store.getState().isShowingCachedData).toBe(false);
  });

  it('stores a new set instead of changing the old one', () => {
    const store = createAppStore();
    const before = store.getState().staleEntities;
    store.getState().markEntityCacheState('customers', true);
    expect(before.size).toBe(0);
  });
});

describe('store toast', () => {
  it('replaces the shown toast with a new one', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const store = createAppStore();
    store.getState().showToast('success', 'Customer updated');
    vi.advanceTimersByTime(1000);
    store.getState().showToast('error', 'Update failed', 'ApiError: API error 500: boom');
    expect(store.getState().toast).toEqual({
      id: 'toast-1700000001000',
      tone: 'error',
      title: 'Update failed',
      body: 'ApiError: API error 500: boom',
    });
    store.getState().clearToast();
    expect(store.getState().toast).toBeUndefined();
  });
});

describe('failureText', () => {
  it.each([
    [new ApiError(404, 'Not found'), 'ApiError: API error 404: Not found'],
    [new TypeError('bad'), 'TypeError: bad'],
    [new Error('Offline mutations require an idempotency key.'), 'Error: Offline mutations require an idempotency key.'],
    ['plain text', 'Error: plain text'],
  ])('%s', (error, text) => {
    expect(failureText(error)).toBe(text);
  });
});

describe('slices and the per-workspace reset', () => {
  it('adds a domain slice and merges updates one level deep', () => {
    const store = createAppStore();
    store.registerSlice(customerSlice);
    const state = store.getState() as unknown as CustomerTestSlice;
    expect(state.customerState).toBe('idle');
    state.setCustomerPage(3);
    expect((store.getState() as unknown as CustomerTestSlice).customerFilters).toEqual({ page: 3 });
    expect(store.getState().sidebarCollapsed).toBe(false);
  });

  it('gives the registered workspace fields back their initial values and keeps the rest', () => {
    const store = createAppStore();
    store.registerSlice(customerSlice);
    store.registerWorkspaceFields(['customers', 'customerState', 'customerTotal', 'selectedMemberId', 'organizationSettings']);
    store.getState().toggleSidebar();
    store.getState().markEntityCacheState('customers', true);
    store.setState({
      customers: ['c1'],
      customerState: 'success',
      customerTotal: 9,
      customerFilters: { page: 4 },
      selectedMemberId: 'm1',
      organizationSettings: { currency: 'USD' },
      notifications: [{ id: 'n', kind: 'k', title: 't', body: 'b', route: '/', read: false }],
    } as never);
    store.getState().appendAuditEvent({ action: 'a.b', entityType: 'x', entityId: '1', entityLabel: 'X', summary: 's' });
    store.getState().resetWorkspace();
    const state = store.getState() as unknown as CustomerTestSlice & ReturnType<typeof store.getState>;
    expect(state).toMatchObject({
      customers: [],
      customerState: 'idle',
      customerTotal: 0,
      selectedMemberId: undefined,
      organizationSettings: { currency: 'KES' },
      auditEvents: [],
      customerFilters: { page: 4 },
      sidebarCollapsed: true,
      isShowingCachedData: true,
    });
    expect(state.notifications).toHaveLength(1);
    expect(typeof state.setCustomerPage).toBe('function');
  });
});

describe('general actions', () => {
  it('drops a search answer that a newer query superseded', async () => {
    const answers: Array<(r: never[]) => void> = [];
    const store = createAppStore({
      search: {
        buildIndex: () => [],
        search: () => new Promise((resolve) => answers.push(resolve as never)),
      },
    });
    const first = store.getState().setSearchQuery('a');
    const second = store.getState().setSearchQuery('ab');
    answers[1]!([{ id: 'new' }] as never);
    await second;
    answers[0]!([{ id: 'old' }] as never);
    await first;
    expect(store.getState().searchResults).toEqual([{ id: 'new' }]);
    expect(store.getState().isSearching).toBe(false);
  });

  it('opens search with an empty query and closes the notifications panel', async () => {
    const search = vi.fn(async (_q: string) => [{ id: 'r', type: 'Customer', label: 'A', route: '/', keywords: [] }]);
    const store = createAppStore({ search: { buildIndex: () => [], search } });
    store.getState().toggleNotifications();
    await store.getState().openSearch();
    expect(search).toHaveBeenCalledWith('', []);
    expect(store.getState()).toMatchObject({ isSearchOpen: true, isNotificationsOpen: false, isSearching: false });
    store.getState().toggleNotifications();
    expect(store.getState()).toMatchObject({ isSearchOpen: false, isNotificationsOpen: true });
  });

  it('hydrates and edits notifications', async () => {
    const store = createAppStore({
      notifications: {
        list: async () => [
          { id: 'a', kind: 'k', title: 'A', body: '', route: '/a', read: false },
          { id: 'b', kind: 'k', title: 'B', body: '', route: '/b', read: false },
        ],
      },
    });
    await store.getState().hydrateNotifications();
    store.getState().markNotificationRead('a');
    expect(store.getState().notifications.map((n) => n.read)).toEqual([true, false]);
    store.getState().removeNotification('a');
    store.getState().markAllNotificationsRead();
    expect(store.getState().notifications).toEqual([{ id: 'b', kind: 'k', title: 'B', body: '', route: '/b', read: true }]);
  });

  it('records audit events first, with the session user or the fallback actor', () => {
    const store = createAppStore({ now: () => new Date('2025-01-01T00:00:00.000Z') });
    const input = { action: 'customer.updated', entityType: 'customer', entityId: 'c1', entityLabel: 'Amina', summary: 'Updated' };
    const anonymous = store.getState().appendAuditEvent(input);
    expect(anonymous).toMatchObject({ id: 'audit-1735689600000-1', actorId: 'agent-admin', actorDisplayName: 'Admin User', severity: 'info', changes: [], metadata: {} });
    store.getState().setSession(makeSession());
    const signed = store.getState().appendAuditEvent({ ...input, severity: 'warning' });
    expect(signed).toMatchObject({ id: 'audit-1735689600000-2', actorId: 'u1', actorDisplayName: 'Amina Otieno', severity: 'warning' });
    expect(store.getState().auditEvents.map((e) => e.id)).toEqual([signed.id, anonymous.id]);
  });

  it('resolves the current role from the session and the loaded roles', () => {
    const store = createAppStore();
    expect(store.getState().getCurrentUserRole()).toBeUndefined();
    store.getState().setSession(makeSession());
    expect(store.getState().getCurrentUserRole()?.id).toBe('session-agent');
  });
});
