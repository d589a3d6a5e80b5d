import { Archive, ArchiveRestore, BookOpen, Eye, Lock, Pencil, Plus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../../core/permissions/usePermissions';
import { useAppStore } from '../../../../core/store/appStore';
import { DataTable, type DataTableColumn, type RowAction } from '../../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../../ui/FilterControls';
import { listQueryEdits } from '../../../../ui/listQuery';
import { PageHeader, PageLayout, PageToolbar } from '../../../../ui/PageLayout';
import { RelativeTime } from '../../../../ui/RelativeTime';
import { SearchField } from '../../../../ui/SearchField';
import { StatusBadge } from '../../../../ui/StatusBadge';
import { EmptyState, type EmptyReason } from '../../../../ui/states';
import { useListController } from '../../../../ui/useListController';
import '../../shared/commerce.css';
import { groupDigits } from '../../shared/money';
import { registerCommerceSlices } from '../../register';
import { CatalogueFormDialog } from '../components/CatalogueFormDialog';
import { CATALOGUE_STATUSES, CATALOGUE_STATUS_LABELS, type Catalogue } from '../model';

registerCommerceSlices();

const EMPTY_COPY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No catalogues yet', description: 'Create a catalogue after adding products to group them for your customers.' },
  no_search_match: { title: 'No search results', description: 'No catalogues matched your search. Try a different term.' },
  no_filter_match: { title: 'No matches', description: 'No catalogues match the active filters. Clear filters to see all.' },
};

const columns: DataTableColumn<Catalogue>[] = [
  {
    id: 'catalogue',
    header: 'Catalogue',
    cell: (c) => (
      <div className="commerce-cell">
        <span className="commerce-thumb" aria-hidden="true">
          <BookOpen size={16} />
        </span>
        <div className="commerce-cell-text">
          <Link className="commerce-link commerce-clip" to={`/app/catalogues/${encodeURIComponent(c.id)}`}>
            {c.name}
          </Link>
          <span className="commerce-muted commerce-clip">{c.description}</span>
        </div>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (c) => <StatusBadge status={c.status} dot /> },
  {
    id: 'products',
    header: 'Products',
    cell: (c) => (c.productIds.length === 0 ? 'N/A' : `${c.productIds.length} ${c.productIds.length === 1 ? 'product' : 'products'}`),
  },
  { id: 'updated', header: 'Last updated', cell: (c) => <RelativeTime value={c.updatedAt} /> },
];

/** `/app/catalogues` */
export function CatalogueListScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('catalogues.view');
  const list = useListController({ defaultPageSize: 20 });
  const [, setParams] = useSearchParams();
  const navigate = useNavigate();
  const [form, setForm] = useState<{ catalogue?: Catalogue } | undefined>();
  const s = useAppStore(
    useShallow((st) => ({
      visibleCatalogues: st.visibleCatalogues,
      catalogueTotal: st.catalogueTotal,
      catalogueState: st.catalogueState,
      applyCatalogueQuery: st.applyCatalogueQuery,
      loadCatalogues: st.loadCatalogues,
      applyProductQuery: st.applyProductQuery,
      archiveCatalogue: st.archiveCatalogue,
      restoreCatalogue: st.restoreCatalogue,
    })),
  );
  const status = list.filters.status ?? '';
  const { applyCatalogueQuery, applyProductQuery } = s;
  useEffect(() => {
    if (canView) void applyCatalogueQuery({ search: list.search, status: status || 'all' });
  }, [canView, applyCatalogueQuery, list.search, status]);
  useEffect(() => {
    // The form's product checkboxes list the stored products: all of them, not a page of 8.
    if (canView) void applyProductQuery({ page: 1, pageSize: 100, search: '', availability: 'all', category: 'all', stock: 'all' });
  }, [canView, applyProductQuery]);

  const createButton = permissions.can('catalogues.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setForm({})}>
      <Plus size={15} aria-hidden="true" />
      Create catalogue
    </button>
  ) : null;
  const header = (
    <PageHeader title="Catalogues" description="Group products into shareable catalogues for your customers." actions={canView ? createButton : null} />
  );
  if (!canView) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view catalogues." />
      </PageLayout>
    );
  }
  const clearFilters = () => setParams((p) => listQueryEdits.clearFilters(p));
  const reason: EmptyReason = list.search ? 'no_search_match' : status ? 'no_filter_match' : 'no_records';
  const loading = s.catalogueState === 'loading';
  const rowActions: RowAction<Catalogue>[] = [
    { label: 'Open catalogue', icon: Eye, onAction: (c) => navigate(`/app/catalogues/${encodeURIComponent(c.id)}`) },
  ];
  if (permissions.can('catalogues.edit')) rowActions.push({ label: 'Edit', icon: Pencil, onAction: (c) => setForm({ catalogue: c }) });
  if (permissions.can('catalogues.archive')) {
    rowActions.push(
      { label: 'Archive', icon: Archive, disabled: (c) => c.status === 'archived', onAction: (c) => void s.archiveCatalogue(c.id) },
      { label: 'Restore', icon: ArchiveRestore, disabled: (c) => c.status !== 'archived', onAction: (c) => void s.restoreCatalogue(c.id) },
    );
  }

  return (
    <PageLayout variant="table">
      {header}
      <PageToolbar>
        <div className="commerce-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search by name or description…" aria-label="Search catalogues" />
        </div>
        <FilterBar>
          <FilterSelect
            label="Status"
            value={status}
            options={CATALOGUE_STATUSES.map((v) => ({ value: v, label: CATALOGUE_STATUS_LABELS[v] }))}
            onChange={(v) => list.setFilter('status', v)}
          />
          {status || list.search ? <ClearFiltersButton onClear={clearFilters} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="commerce-count" aria-live="polite">
          {loading ? 'Loading…' : `${groupDigits(s.catalogueTotal)} ${s.catalogueTotal === 1 ? 'catalogue' : 'catalogues'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Catalogues table"
        rows={s.visibleCatalogues}
        columns={columns}
        rowId="id"
        totalRows={s.visibleCatalogues.length}
        pageIndex={0}
        pageSize={Math.max(s.visibleCatalogues.length, 1)}
        loading={loading}
        error={s.catalogueState === 'error' ? { message: 'Failed to load catalogues' } : null}
        onRetry={() => void s.loadCatalogues()}
        onPageChange={() => undefined}
        onPageSizeChange={() => undefined}
        rowActions={rowActions}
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
        <CatalogueFormDialog
          {...(form.catalogue ? { catalogue: form.catalogue } : {})}
          onClose={() => setForm(undefined)}
          onSaved={(c) => {
            if (!form.catalogue) navigate(`/app/catalogues/${encodeURIComponent(c.id)}`);
          }}
        />
      ) : null}
    </PageLayout>
  );
}
