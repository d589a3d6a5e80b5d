import { createToast, type StoreToast, type ToastTone } from './toast';
import type { Notification, SearchRecord, StoreServices } from './services';
import type { GetState, SetState } from './types';

export type GeneralSlice = {
  sidebarCollapsed: boolean;
  isShowingCachedData: boolean;
  staleEntities: ReadonlySet<string>;
  notifications: Notification[];
  isNotificationsOpen: boolean;
  isSearchOpen: boolean;
  searchQuery: string;
  searchResults: SearchRecord[];
  isSearching: boolean;
  error: string | undefined;
  toast: StoreToast | undefined;
  toggleSidebar(): void;
  openSearch(): Promise<void>;
  closeSearch(): void;
  setSearchQuery(text: string): Promise<void>;
  toggleNotifications(): void;
  closeNotifications(): void;
  hydrateNotifications(): Promise<void>;
  markNotificationRead(id: string): void;
  markAllNotificationsRead(): void;
  removeNotification(id: string): void;
  showToast(tone: ToastTone, title: string, body?: string): void;
  clearToast(): void;
  markEntityCacheState(entityType: string, fromCache: boolean): void;
  resetWorkspace(): void;
};

export function createGeneralSlice(services: StoreServices, resetWorkspace: () => void) {
  return (set: SetState, get: GetState): GeneralSlice => {
    // Only the newest search may write its results.
    let searchTurn = 0;

    async function runSearch(query: string) {
      const turn = ++searchTurn;
      const results = await services.search.search(query, services.search.buildIndex(get()));
      if (turn === searchTurn) set({ searchResults: results, isSearching: false });
    }

    return {
      sidebarCollapsed: false,
      isShowingCachedData: false,
      staleEntities: new Set<string>(),
      notifications: [],
      isNotificationsOpen: false,
      isSearchOpen: false,
      searchQuery: '',
      searchResults: [],
      isSearching: false,
      error: undefined,
      toast: undefined,
      toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
      openSearch: async () => {
        set({ isSearchOpen: true, isNotificationsOpen: false, isSearching: true });
        await runSearch('');
      },
      closeSearch: () => {
        searchTurn += 1;
        set({ isSearchOpen: false, searchQuery: '', searchResults: [], isSearching: false });
      },
      setSearchQuery: async (text) => {
        set({ searchQuery: text, isSearching: true });
        await runSearch(text);
      },
      toggleNotifications: () => set((s) => ({ isNotificationsOpen: !s.isNotificationsOpen, isSearchOpen: false })),
      closeNotifications: () => set({ isNotificationsOpen: false }),
      hydrateNotifications: async () => set({ notifications: await services.notifications.list() }),
      markNotificationRead: (id) =>
        set((s) => ({ notifications: s.notifications.map((n) => (n.id === id ? { ...n, read: true } : n)) })),
      markAllNotificationsRead: () => set((s) => ({ notifications: s.notifications.map((n) => ({ ...n, read: true })) })),
      removeNotification: (id) => set((s) => ({ notifications: s.notifications.filter((n) => n.id !== id) })),
      showToast: (tone, title, body) => set({ toast: createToast(tone, title, body) }),
      clearToast: () => set({ toast: undefined }),
      markEntityCacheState: (entityType, fromCache) => {
        const stale = new Set(get().staleEntities);
        if (fromCache) stale.add(entityType);
        else stale.delete(entityType);
        set({ staleEntities: stale, isShowingCachedData: stale.size > 0 });
      },
      resetWorkspace,
    };
  };
}
