import type { CachedResult } from '../../../core/offline/readCache';
import { failureText } from '../../../core/store/failureText';
import type { LoadState, SliceCreator } from '../../../core/store/types';
import type { CatalogueService } from './api';
import { DEFAULT_CATALOGUE_FILTERS, type Catalogue, type CatalogueFilters, type CatalogueFormValues, type CataloguePage } from './model';
import { membershipOrder } from './rules';

export type CatalogueSlice = {
  catalogues: Catalogue[];
  visibleCatalogues: Catalogue[];
  catalogueTotal: number;
  catalogueState: LoadState;
  selectedCatalogueId: string | undefined;
  catalogueFilters: CatalogueFilters;
  loadCatalogues(): Promise<void>;
  setCatalogueSearch(value: string): Promise<void>;
  setCatalogueStatusFilter(value: string): Promise<void>;
  applyCatalogueQuery(query: Partial<CatalogueFilters>): Promise<void>;
  selectCatalogue(id: string | undefined): Promise<void>;
  createCatalogue(values: CatalogueFormValues): Promise<Catalogue>;
  updateCatalogue(id: string, values: CatalogueFormValues): Promise<Catalogue>;
  archiveCatalogue(id: string): Promise<void>;
  restoreCatalogue(id: string): Promise<void>;
  addProductToCatalogue(id: string, productId: string): Promise<void>;
  removeProductFromCatalogue(id: string, productId: string): Promise<void>;
  reorderCatalogueProducts(id: string, productIds: string[]): Promise<void>;
};

declare module '../../../core/store/types' {
  interface DomainSlices extends CatalogueSlice {}
}

export type CatalogueSliceDependencies = {
  service: CatalogueService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
};

export function createCatalogueSlice(deps: CatalogueSliceDependencies): SliceCreator<CatalogueSlice> {
  const { service } = deps;
  return (set, get) => {
    let loadSerial = 0;
    const putFull = (record: Catalogue) =>
      set((s) => ({
        catalogues: s.catalogues.some((c) => c.id === record.id) ? s.catalogues.map((c) => (c.id === record.id ? record : c)) : [...s.catalogues, record],
      }));
    const reload = () => get().loadCatalogues();
    const reloadProducts = () => {
      const run = (get() as unknown as Record<string, unknown>).loadProducts;
      if (typeof run === 'function') void Promise.resolve((run as () => unknown)()).catch(() => undefined);
    };
    const audit = (c: Catalogue, verb: string, severity: 'info' | 'warning' = 'info') =>
      get().appendAuditEvent({
        action: `catalogue.${verb}`,
        entityType: 'catalogue',
        entityId: c.id,
        entityLabel: c.name,
        summary: `Catalogue "${c.name}" was ${verb}.`,
        severity,
      });
    /** One membership or state action: the call, the stored full record, the toast, the reloads. */
    const act = async (call: () => Promise<Catalogue>, success: string, failure: string, products: boolean, after?: (c: Catalogue) => void) => {
      try {
        const record = await call();
        putFull(record);
        get().showToast('success', success);
        await reload();
        if (products) reloadProducts();
        after?.(record);
      } catch (error) {
        get().showToast('error', failure, failureText(error));
      }
    };

    return {
      catalogues: [],
      visibleCatalogues: [],
      catalogueTotal: 0,
      catalogueState: 'idle',
      selectedCatalogueId: undefined,
      catalogueFilters: { ...DEFAULT_CATALOGUE_FILTERS },

      async loadCatalogues() {
        const serial = ++loadSerial;
        set({ catalogueState: 'loading', error: undefined });
        const filters = get().catalogueFilters;
        try {
          const result = await deps.loadWithCache<CataloguePage>('catalogues', () => service.list(filters));
          if (serial !== loadSerial) return;
          const items = result.data.items;
          set((s) => {
            // A summary never replaces the full record of the same catalogue, and full records
            // outside this page stay held for their open screens.
            const fullById = new Map(s.catalogues.filter((c) => c.full).map((c) => [c.id, c]));
            const merged = items.map((i) => {
              const held = fullById.get(i.id);
              return held ? { ...held, name: i.name, description: i.description, status: i.status, updatedAt: i.updatedAt } : i;
            });
            const kept = [...fullById.values()].filter((c) => !items.some((i) => i.id === c.id));
            return { catalogues: [...merged, ...kept], visibleCatalogues: items, catalogueTotal: result.data.total, catalogueState: 'success' };
          });
          get().markEntityCacheState('catalogues', result.fromCache);
        } catch (error) {
          if (serial !== loadSerial) return;
          set({ catalogueState: 'error', error: failureText(error) });
          get().markEntityCacheState('catalogues', false);
        }
      },

      setCatalogueSearch: async (search) => {
        set((s) => ({ catalogueFilters: { ...s.catalogueFilters, search } }));
        await reload();
      },
      setCatalogueStatusFilter: async (status) => {
        set((s) => ({ catalogueFilters: { ...s.catalogueFilters, status } }));
        await reload();
      },
      applyCatalogueQuery: async (query) => {
        set((s) => ({ catalogueFilters: { ...s.catalogueFilters, ...query } }));
        await reload();
      },

      async selectCatalogue(id) {
        set({ selectedCatalogueId: id });
        if (id === undefined) return;
        try {
          putFull(await service.getById(id));
        } catch {
          // The detail shows what it holds, or "Catalogue not found".
        }
      },

      async createCatalogue(values) {
        try {
          const record = await service.create({
            name: values.name,
            description: values.description,
            status: values.status,
            product_ids: values.productIds,
          });
          putFull(record);
          set({ selectedCatalogueId: record.id });
          get().showToast('success', 'Catalogue created');
          await reload();
          reloadProducts();
          audit(record, 'created');
          return record;
        } catch (error) {
          get().showToast('error', 'Catalogue not saved', failureText(error));
          throw error;
        }
      },

      async updateCatalogue(id, values) {
        let stored = get().catalogues.find((c) => c.id === id);
        try {
          // Membership is written against the full record, never against a list summary.
          if (!stored?.full) stored = await service.getById(id);
          const record = await service.update(id, {
            name: values.name,
            description: values.description,
            status: values.status,
            // The checkboxes set the membership; products keep their place in the order.
            product_ids: membershipOrder(stored.productIds, values.productIds),
            ...(stored.version !== undefined ? { expected_version: stored.version } : {}),
          });
          putFull(record);
          get().showToast('success', 'Catalogue updated');
          await reload();
          reloadProducts();
          audit(record, 'updated');
          return record;
        } catch (error) {
          get().showToast('error', 'Catalogue not saved', failureText(error));
          throw error;
        }
      },

      archiveCatalogue: (id) => act(() => service.archive(id), 'Catalogue archived', 'Archive failed', false, (c) => audit(c, 'archived', 'warning')),
      restoreCatalogue: (id) => act(() => service.restore(id), 'Catalogue restored', 'Restore failed', false),
      addProductToCatalogue: (id, productId) => act(() => service.addProduct(id, productId), 'Product added', 'Add product failed', true),
      removeProductFromCatalogue: (id, productId) => act(() => service.removeProduct(id, productId), 'Product removed', 'Remove product failed', true),
      reorderCatalogueProducts: (id, productIds) => act(() => service.reorderProducts(id, productIds), 'Catalogue order updated', 'Reorder failed', false),
    };
  };
}
