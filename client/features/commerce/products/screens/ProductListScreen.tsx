import { Ban, CheckCircle, Eye, Lock, Package, Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../../core/permissions/usePermissions';
import { useAppStore } from '../../../../core/store/appStore';
import { ConfirmDialog } from '../../../../ui/ConfirmDialog';
import { DataTable, type BulkAction, type DataTableColumn, type RowAction } from '../../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../../ui/FilterControls';
import { listQueryEdits } from '../../../../ui/listQuery';
import { PageHeader, PageLayout, PageToolbar } from '../../../../ui/PageLayout';
import { RelativeTime } from '../../../../ui/RelativeTime';
import { SearchField } from '../../../../ui/SearchField';
import { EmptyState, type EmptyReason } from '../../../../ui/states';
import { useListController } from '../../../../ui/useListController';
import '../../shared/commerce.css';
import { formatMoney, groupDigits } from '../../shared/money';
import { registerCommerceSlices } from '../../register';
import { usePageSize } from '../../orders/screens/useOrderQuery';
import { AvailabilityBadge, ProductThumb, StockCell } from '../components/ProductBits';
import { ProductFormDialog } from '../components/ProductFormDialog';
import { StockDialog } from '../components/StockDialog';
import { AVAILABILITIES, AVAILABILITY_LABELS, PRODUCT_SORTS, STOCK_FILTERS, type Product, type ProductFilters } from '../model';

registerCommerceSlices();

const EMPTY_COPY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No products yet', description: 'Add your first product to start building your catalogue.' },
  no_search_match: { title: 'No search results', description: 'No products matched your search. Try a different term.' },
  no_filter_match: { title: 'No matches', description: 'No products match the active filters. Clear filters to see all.' },
};
const KEYS = { availability: 'availability', category: 'category', stock: 'stock' } as const;

const columns: DataTableColumn<Product>[] = [
  {
    id: 'product',
    header: 'Product',
    cell: (p) => (
      <div className="commerce-cell">
        <ProductThumb product={p} />
        <div className="commerce-cell-text">
          <Link className="commerce-link commerce-clip" to={`/app/products/${encodeURIComponent(p.id)}`}>
            {p.name}
          </Link>
          <span className="commerce-mono commerce-muted">{p.sku}</span>
        </div>
      </div>
    ),
  },
  { id: 'category', header: 'Category', cell: (p) => p.category || 'N/A' },
  { id: 'price', header: 'Price', cell: (p) => formatMoney(p.price, p.currency) },
  { id: 'stock', header: 'Stock', cell: (p) => <StockCell product={p} /> },
  { id: 'availability', header: 'Availability', cell: (p) => <AvailabilityBadge availability={p.availability} /> },
  {
    id: 'catalogues',
    header: 'Catalogues',
    cell: (p) => (p.catalogueIds.length === 0 ? 'N/A' : `${p.catalogueIds.length} ${p.catalogueIds.length === 1 ? 'catalogue' : 'catalogues'}`),
  },
  { id: 'updated', header: 'Updated', cell: (p) => <RelativeTime value={p.updatedAt} /> },
];

function useProductQuerySync(query: Partial<ProductFilters>, enabled: boolean) {
  const apply = useAppStore((s) => s.applyProductQuery);
  const key = JSON.stringify(query);
  useEffect(() => {
    if (enabled) void apply(JSON.parse(key) as Partial<ProductFilters>);
  }, [apply, key, enabled]);
}

/** `/app/products` */
export function ProductListScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('products.view');
  const list = useListController({ defaultPageSize: 20 });
  const pageSize = usePageSize(list);
  const [, setParams] = useSearchParams();
  const navigate = useNavigate();
  const [form, setForm] = useState<{ product?: Product } | undefined>();
  const [stockFor, setStockFor] = useState<Product>();
  const [deleting, setDeleting] = useState<Product>();
  const [busy, setBusy] = useState(false);
  const s = useAppStore(
    useShallow((st) => ({
      visibleProducts: st.visibleProducts,
      productTotal: st.productTotal,
      productState: st.productState,
      productCategories: st.productCategories,
      loadProducts: st.loadProducts,
      loadProductCategories: st.loadProductCategories,
      loadCatalogues: st.loadCatalogues,
      updateProductStock: st.updateProductStock,
      enableProduct: st.enableProduct,
      disableProduct: st.disableProduct,
      deleteProduct: st.deleteProduct,
    })),
  );
  const availability = list.filters[KEYS.availability] ?? '';
  const category = list.filters[KEYS.category] ?? '';
  const stock = list.filters[KEYS.stock] ?? '';
  const sort = list.sorting[0] ? `${list.sorting[0].id}-${list.sorting[0].desc ? 'desc' : 'asc'}` : 'name-asc';
  const query = useMemo(
    () => ({
      search: list.search,
      availability: availability || 'all',
      category: category || 'all',
      stock: stock || 'all',
      sort,
      page: list.pageIndex + 1,
      pageSize,
    }),
    [list.search, availability, category, stock, sort, list.pageIndex, pageSize],
  );
  useProductQuerySync(query, canView);
  const { loadProductCategories, loadCatalogues } = s;
  useEffect(() => {
    if (!canView) return;
    void loadProductCategories();
    // The form's catalogue checkboxes list the stored catalogues.
    void loadCatalogues();
  }, [canView, loadProductCategories, loadCatalogues]);

  const createButton = permissions.can('products.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setForm({})}>
      <Plus size={15} aria-hidden="true" />
      Create product
    </button>
  ) : null;
  const header = (
    <PageHeader title="Products" description="Manage your product catalogue, stock levels, and availability." actions={canView ? createButton : null} />
  );
  if (!canView) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view products." />
      </PageLayout>
    );
  }

  const filtered = availability !== '' || category !== '' || stock !== '';
  const clearFilters = () => setParams((p) => listQueryEdits.clearFilters(p));
  const reason: EmptyReason = list.search ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const loading = s.productState === 'loading';
  const canStock = permissions.can('products.update_stock');
  const rowActions: RowAction<Product>[] = [
    { label: 'View product', icon: Eye, onAction: (p) => navigate(`/app/products/${encodeURIComponent(p.id)}`) },
  ];
  if (permissions.can('products.edit')) rowActions.push({ label: 'Edit', icon: Pencil, onAction: (p) => setForm({ product: p }) });
  if (canStock) {
    rowActions.push(
      { label: 'Update stock', icon: Package, onAction: setStockFor },
      { label: 'Enable', icon: CheckCircle, disabled: (p) => p.availability !== 'inactive', onAction: (p) => void s.enableProduct(p.id) },
      { label: 'Disable', icon: Ban, disabled: (p) => p.availability === 'inactive', onAction: (p) => void s.disableProduct(p.id) },
    );
  }
  if (permissions.can('products.delete')) rowActions.push({ label: 'Delete', icon: Trash2, destructive: true, onAction: setDeleting });
  const bulkActions: BulkAction<Product>[] = canStock
    ? [
        {
          label: 'Enable',
          onAction: async (rows) => {
            for (const p of rows.filter((r) => r.availability === 'inactive')) await s.enableProduct(p.id);
          },
        },
        {
          label: 'Disable',
          onAction: async (rows) => {
            for (const p of rows.filter((r) => r.availability !== 'inactive')) await s.disableProduct(p.id);
          },
        },
      ]
    : [];

  return (
    <PageLayout variant="table">
      {header}
      <PageToolbar>
        <div className="commerce-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search by name or SKU…" aria-label="Search products" />
        </div>
        <FilterBar>
          <FilterSelect
            label="Availability"
            value={availability}
            options={AVAILABILITIES.map((a) => ({ value: a, label: AVAILABILITY_LABELS[a] }))}
            onChange={(v) => list.setFilter(KEYS.availability, v)}
          />
          <FilterSelect
            label="Category"
            value={category}
            options={s.productCategories.map((c) => ({ value: c, label: c }))}
            onChange={(v) => list.setFilter(KEYS.category, v)}
          />
          <FilterSelect label="Stock" value={stock} options={STOCK_FILTERS.map((f) => ({ ...f }))} onChange={(v) => list.setFilter(KEYS.stock, v)} />
          <FilterSelect
            label="Sort"
            value={sort === 'name-asc' ? '' : sort}
            placeholder="Name A–Z"
            options={PRODUCT_SORTS.filter((o) => o.value !== 'name-asc').map((o) => ({ ...o }))}
            onChange={(v) => {
              const [id, dir] = v.split('-');
              list.setSorting(v === '' || !id ? [] : [{ id, desc: dir === 'desc' }]);
            }}
          />
          {filtered || list.search ? <ClearFiltersButton onClear={clearFilters} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="commerce-count" aria-live="polite">
          {loading ? 'Loading…' : `${groupDigits(s.productTotal)} ${s.productTotal === 1 ? 'product' : 'products'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Products table"
        rows={s.visibleProducts}
        columns={columns}
        rowId="id"
        totalRows={s.productTotal}
        pageIndex={list.pageIndex}
        pageSize={pageSize}
        loading={loading}
        error={s.productState === 'error' ? { message: 'Failed to load products' } : null}
        onRetry={() => void s.loadProducts()}
        onPageChange={list.setPage}
        onPageSizeChange={list.setPageSize}
        rowActions={rowActions}
        bulkActions={bulkActions}
        emptyReason={reason}
        emptyTitle={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].title}
        emptyDescription={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].description}
        emptyAction={
          reason === 'no_records' ? (
            createButton
          ) : (
            <button type="button" className="btn btn-secondary" onClick={clearFilters}>
              Clear filters
            </button>
          )
        }
      />
      {form ? (
        <ProductFormDialog
          {...(form.product ? { product: form.product } : {})}
          onClose={() => setForm(undefined)}
          onSaved={(p) => {
            if (!form.product) navigate(`/app/products/${encodeURIComponent(p.id)}`);
          }}
        />
      ) : null}
      {stockFor ? (
        <StockDialog product={stockFor} place="list" onSave={(total) => s.updateProductStock(stockFor.id, total)} onClose={() => setStockFor(undefined)} />
      ) : null}
      <ConfirmDialog
        open={deleting !== undefined}
        title="Delete product"
        description={deleting ? `Delete ${deleting.name}? This will remove the product from all catalogues. This action cannot be undone.` : undefined}
        confirmLabel="Delete product"
        destructive
        busy={busy}
        onCancel={() => setDeleting(undefined)}
        onConfirm={() => {
          if (!deleting) return;
          setBusy(true);
          void s.deleteProduct(deleting.id).finally(() => {
            setBusy(false);
            setDeleting(undefined);
          });
        }}
      />
    </PageLayout>
  );
}
