import type { CachedResult } from '../../../core/offline/readCache';
import { failureText } from '../../../core/store/failureText';
import type { LoadState, SliceCreator } from '../../../core/store/types';
import type { ProductService } from './api';
import { DEFAULT_PRODUCT_FILTERS, type Product, type ProductFilters, type ProductFormValues, type ProductPage, type VariantChange } from './model';
import { stockDelta } from './rules';

export type ProductSlice = {
  products: Product[];
  visibleProducts: Product[];
  productTotal: number;
  productState: LoadState;
  selectedProductId: string | undefined;
  productFilters: ProductFilters;
  productCategories: string[];
  loadProducts(): Promise<void>;
  loadProductCategories(): Promise<void>;
  setProductSearch(value: string): Promise<void>;
  setProductCategoryFilter(value: string): Promise<void>;
  setProductAvailabilityFilter(value: string): Promise<void>;
  setProductStockFilter(value: string): Promise<void>;
  setProductSort(value: string): Promise<void>;
  setProductPage(page: number): Promise<void>;
  setProductPageSize(size: number): Promise<void>;
  applyProductQuery(query: Partial<ProductFilters>): Promise<void>;
  selectProduct(id: string | undefined): Promise<void>;
  createProduct(values: ProductFormValues): Promise<Product>;
  updateProduct(id: string, values: ProductFormValues): Promise<Product>;
  updateProductStock(id: string, newTotal: number): Promise<void>;
  enableProduct(id: string): Promise<void>;
  disableProduct(id: string): Promise<void>;
  deleteProduct(id: string): Promise<void>;
  bulkUpdateVariantPrices(id: string, changes: VariantChange[]): Promise<void>;
};

declare module '../../../core/store/types' {
  interface DomainSlices extends ProductSlice {}
}

export type ProductSliceDependencies = {
  service: ProductService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
};

export function createProductSlice(deps: ProductSliceDependencies): SliceCreator<ProductSlice> {
  const { service } = deps;
  return (set, get) => {
    let loadSerial = 0;
    const putProduct = (record: Product) =>
      set((s) => ({
        products: s.products.some((p) => p.id === record.id) ? s.products.map((p) => (p.id === record.id ? record : p)) : [...s.products, record],
        visibleProducts: s.visibleProducts.map((p) => (p.id === record.id ? record : p)),
      }));
    const reload = () => get().loadProducts();
    const reloadCatalogues = () => {
      const run = (get() as unknown as Record<string, unknown>).loadCatalogues;
      if (typeof run === 'function') void Promise.resolve((run as () => unknown)()).catch(() => undefined);
    };
    const filtersThenReload = async (patch: Partial<ProductFilters>) => {
      set((s) => ({ productFilters: { ...s.productFilters, ...patch } }));
      await reload();
    };
    const audit = (p: { id: string; name: string }, action: string, summary: string, severity: 'info' | 'warning' | 'critical' = 'info', changes?: { field: string; before: unknown; after: unknown }[]) =>
      get().appendAuditEvent({ action, entityType: 'product', entityId: p.id, entityLabel: p.name, summary, severity, ...(changes ? { changes } : {}) });

    const setAvailability = async (id: string, enable: boolean) => {
      try {
        const record = await service.setAvailability(id, enable ? 'active' : 'inactive');
        putProduct(record);
        get().showToast('success', enable ? 'Product enabled' : 'Product disabled');
        await reload();
        audit(
          record,
          enable ? 'product.enabled' : 'product.disabled',
          `Product "${record.name}" was ${enable ? 'enabled' : 'disabled'}.`,
          enable ? 'info' : 'warning',
        );
      } catch (error) {
        get().showToast('error', enable ? 'Enable failed' : 'Disable failed', failureText(error));
      }
    };

    return {
      products: [],
      visibleProducts: [],
      productTotal: 0,
      productState: 'idle',
      selectedProductId: undefined,
      productFilters: { ...DEFAULT_PRODUCT_FILTERS },
      productCategories: [],

      async loadProducts() {
        const serial = ++loadSerial;
        set({ productState: 'loading', error: undefined });
        const filters = get().productFilters;
        try {
          const result = await deps.loadWithCache<ProductPage>('products', () => service.list(filters));
          if (serial !== loadSerial) return;
          const items = result.data.items;
          const open = get().selectedProductId;
          set((s) => ({
            // The open product stays held while its screen shows it.
            products: [...items, ...s.products.filter((p) => p.id === open && !items.some((i) => i.id === p.id))],
            visibleProducts: items,
            productTotal: result.data.total,
            productState: 'success',
          }));
          get().markEntityCacheState('products', result.fromCache);
        } catch (error) {
          if (serial !== loadSerial) return;
          set({ productState: 'error', error: failureText(error) });
          get().markEntityCacheState('products', false);
        }
      },

      async loadProductCategories() {
        try {
          set({ productCategories: await service.categories() });
        } catch {
          // The category filter offers nothing until a later load succeeds.
        }
      },

      setProductSearch: (search) => filtersThenReload({ search, page: 1 }),
      setProductCategoryFilter: (category) => filtersThenReload({ category, page: 1 }),
      setProductAvailabilityFilter: (availability) => filtersThenReload({ availability, page: 1 }),
      setProductStockFilter: (stock) => filtersThenReload({ stock, page: 1 }),
      setProductSort: (sort) => filtersThenReload({ sort, page: 1 }),
      setProductPage: (page) => filtersThenReload({ page }),
      setProductPageSize: (pageSize) => filtersThenReload({ pageSize, page: 1 }),
      applyProductQuery: (query) => filtersThenReload(query),

      async selectProduct(id) {
        set({ selectedProductId: id });
        if (id === undefined) return;
        try {
          putProduct(await service.getById(id));
        } catch {
          // Shown as not found unless the list holds it.
        }
      },

      async createProduct(values) {
        try {
          const record = await service.create(values);
          putProduct(record);
          set({ selectedProductId: record.id });
          get().showToast('success', 'Product created');
          await reload();
          reloadCatalogues();
          audit(record, 'product.created', `Product "${record.name}" was created.`);
          return record;
        } catch (error) {
          get().showToast('error', 'Product not saved', failureText(error));
          throw error;
        }
      },

      async updateProduct(id, values) {
        const stored = get().products.find((p) => p.id === id);
        try {
          let record = await service.update(id, values, stored?.version);
          // Stock moves by a checked adjustment, never by overwriting the total.
          const delta = stockDelta(record.stock, values.stock);
          if (delta !== 0) record = await service.adjustStock(id, delta, 'manual adjustment');
          putProduct(record);
          get().showToast('success', 'Product updated');
          await reload();
          reloadCatalogues();
          audit(record, 'product.updated', `Product "${record.name}" was updated.`);
          return record;
        } catch (error) {
          get().showToast('error', 'Product not saved', failureText(error));
          throw error;
        }
      },

      async updateProductStock(id, newTotal) {
        const stored = get().products.find((p) => p.id === id);
        const old = stored?.stock ?? 0;
        try {
          const record = await service.adjustStock(id, stockDelta(old, newTotal), 'manual adjustment');
          putProduct(record);
          get().showToast('success', 'Stock updated');
          await reload();
          audit(record, 'product.stock_changed', `Product "${record.name}" stock changed from ${old} to ${newTotal}.`, 'info', [
            { field: 'stock', before: old, after: newTotal },
          ]);
        } catch (error) {
          get().showToast('error', 'Stock update failed', failureText(error));
        }
      },

      enableProduct: (id) => setAvailability(id, true),
      disableProduct: (id) => setAvailability(id, false),

      async deleteProduct(id) {
        const name = get().products.find((p) => p.id === id)?.name ?? id;
        try {
          await service.delete(id);
          set((s) => ({ products: s.products.filter((p) => p.id !== id) }));
          get().showToast('success', 'Product deleted');
          await reload();
          reloadCatalogues();
          audit({ id, name }, 'product.deleted', `Product "${name}" was permanently deleted.`, 'critical');
        } catch (error) {
          get().showToast('error', 'Delete failed', failureText(error));
        }
      },

      async bulkUpdateVariantPrices(id, changes) {
        if (changes.length === 0) return;
        try {
          const record = await service.bulkUpdateVariants(id, changes);
          putProduct(record);
          const n = changes.length;
          get().showToast('success', `${n} variant${n === 1 ? '' : 's'} updated`);
          audit(record, 'product.variants_bulk_updated', `${n} variant price(s) updated on "${record.name}".`);
        } catch (error) {
          get().showToast('error', 'Bulk variant update failed', failureText(error));
          throw error;
        }
      },
    };
  };
}
