import { Archive, ArchiveRestore, Lock, Pencil, Plus, UserRound } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../../core/store/appStore';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { listQueryEdits } from '../../../ui/listQuery';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { EmptyState, type EmptyReason } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { ArchiveCustomerDialog } from '../components/ArchiveCustomerDialog';
import { agentName, CustomerAvatar, CustomerStatusBadge, TagSummary } from '../components/CustomerBits';
import { CustomerFormDialog } from '../components/CustomerFormDialog';
import '../components/customers.css';
import { STATUS_FILTER_ORDER, listInitials, shownName, statusLabel, type Customer } from '../model';
import { formatMoney } from '../money';
import { registerCustomerSlice } from '../register';
import { QUERY_KEYS, useCustomerQuerySync } from './useCustomerQuery';

registerCustomerSlice();

const EMPTY_COPY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No customers yet', description: 'Create your first customer to get started.' },
  no_search_match: { title: 'No search results', description: 'No customers matched your search. Try a different term.' },
  no_filter_match: { title: 'No matches', description: 'No customers match the active filters. Clear filters to see all.' },
};

type FormState = { mode: 'create' } | { mode: 'edit'; customer: Customer } | undefined;

function useCustomerColumns(): DataTableColumn<Customer>[] {
  const tags = useAppStore((s) => s.tags);
  const members = useAppStore((s) => s.teamMembers);
  return useMemo(
    () => [
      {
        id: 'customer',
        header: 'Customer',
        width: 260,
        cell: (c) => (
          <div className="customer-cell">
            <CustomerAvatar initials={listInitials(c)} />
            <div className="customer-cell-text">
              <Link className="customer-cell-name" to={`/app/customers/${encodeURIComponent(c.id)}`} title={shownName(c)}>
                {shownName(c)}
              </Link>
              <span className="customer-cell-phone">{c.phone}</span>
            </div>
          </div>
        ),
      },
      { id: 'status', header: 'Status', width: 110, cell: (c) => <CustomerStatusBadge status={c.status} /> },
      { id: 'tags', header: 'Tags', cell: (c) => <TagSummary tagIds={c.tagIds} tags={tags} /> },
      {
        id: 'agent',
        header: 'Assigned agent',
        cell: (c) => <span className="customer-clip is-agent">{agentName(c.assignedAgentId, members)}</span>,
      },
      { id: 'value', header: 'Value', width: 110, cell: (c) => formatMoney(c.totalSpent) },
      { id: 'last', header: 'Last interaction', width: 130, cell: (c) => <RelativeTime value={c.lastInteractionAt} /> },
    ],
    [tags, members],
  );
}

/** `/app/customers` */
/**
 * Follows the address, which the store follows too; the router applies an address change in a
 * transition, so the box keeps its own copy to flip with the click.
 */
function ArchivedToggle({ checked, onChange }: { checked: boolean; onChange: (next: boolean) => void }) {
  const [shown, setShown] = useState(checked);
  const [given, setGiven] = useState(checked);
  if (given !== checked) {
    setGiven(checked);
    setShown(checked);
  }
  return (
    <label className="customer-archived-toggle">
      <input
        type="checkbox"
        checked={shown}
        onChange={(event) => {
          setShown(event.target.checked);
          onChange(event.target.checked);
        }}
      />
      Include archived
    </label>
  );
}

export function CustomerListScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('customers.view');
  const list = useListController({ defaultPageSize: 20 });
  const [, setParams] = useSearchParams();
  const navigate = useNavigate();
  const [form, setForm] = useState<FormState>();
  const [confirming, setConfirming] = useState<Customer>();
  const s = useAppStore(
    useShallow((st) => ({
      visibleCustomers: st.visibleCustomers,
      customerTotal: st.customerTotal,
      customerState: st.customerState,
      customerFilters: st.customerFilters,
      tags: st.tags,
      teamMembers: st.teamMembers,
      loadCustomers: st.loadCustomers,
      loadCustomerTags: st.loadCustomerTags,
      loadTeamMembers: st.loadTeamMembers,
    })),
  );
  const columns = useCustomerColumns();

  useCustomerQuerySync(list, canView);
  const { loadCustomerTags, loadTeamMembers } = s;
  // Tags and agents are loaded on each visit, for the filters, the chips and the form.
  useEffect(() => {
    if (!canView) return;
    void loadCustomerTags();
    void loadTeamMembers();
  }, [canView, loadCustomerTags, loadTeamMembers]);

  const createButton = permissions.can('customers.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setForm({ mode: 'create' })}>
      <Plus size={15} aria-hidden="true" />
      Create customer
    </button>
  ) : null;

  if (!canView) {
    return (
      <PageLayout variant="table">
        <PageHeader title="Customers" description="Manage customer profiles, tags, notes, and assignments." />
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view customers." />
      </PageLayout>
    );
  }

  const status = list.filters[QUERY_KEYS.status] ?? '';
  const tagId = list.filters[QUERY_KEYS.tagId] ?? '';
  const agentId = list.filters[QUERY_KEYS.assignedAgentId] ?? '';
  const includeArchived = list.filters[QUERY_KEYS.includeArchived] === 'true';
  const filtered = list.search !== '' || status !== '' || tagId !== '' || agentId !== '';
  // Only the four list filters go; "Include archived" stays.
  const clearFilters = () =>
    setParams((p) => {
      const next = listQueryEdits.clearFilters(p);
      const archived = p.get(QUERY_KEYS.includeArchived);
      if (archived !== null) next.set(QUERY_KEYS.includeArchived, archived);
      return next;
    });
  const reason: EmptyReason = list.search ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const clearButton = (
    <button type="button" className="btn btn-secondary" onClick={clearFilters}>
      Clear filters
    </button>
  );
  const loading = s.customerState === 'loading';

  const rowActions: RowAction<Customer>[] = [
    { label: 'Open profile', icon: UserRound, onAction: (c) => navigate(`/app/customers/${encodeURIComponent(c.id)}`) },
  ];
  if (permissions.can('customers.edit')) {
    rowActions.push({ label: 'Edit', icon: Pencil, onAction: (c) => setForm({ mode: 'edit', customer: c }) });
  }
  if (permissions.can('customers.archive')) {
    rowActions.push(
      { label: 'Archive', icon: Archive, destructive: true, disabled: (c) => c.status === 'archived', onAction: setConfirming },
      { label: 'Restore', icon: ArchiveRestore, disabled: (c) => c.status !== 'archived', onAction: setConfirming },
    );
  }

  return (
    <PageLayout variant="table">
      <PageHeader title="Customers" description="Manage customer profiles, tags, notes, and assignments." actions={createButton} />
      <PageToolbar>
        <div className="customer-search">
          <SearchField
            value={list.search}
            onChange={list.setSearch}
            placeholder="Search by name, phone, or email…"
            aria-label="Search customers"
          />
        </div>
        <FilterBar>
          <FilterSelect
            label="Status"
            value={status}
            options={STATUS_FILTER_ORDER.map((v) => ({ value: v, label: statusLabel(v) }))}
            onChange={(v) => list.setFilter(QUERY_KEYS.status, v)}
          />
          <FilterSelect
            label="Tag"
            value={tagId}
            options={s.tags.map((t) => ({ value: t.id, label: t.label }))}
            onChange={(v) => list.setFilter(QUERY_KEYS.tagId, v)}
          />
          <FilterSelect
            label="Agent"
            value={agentId}
            options={s.teamMembers.map((m) => ({ value: m.id, label: m.name }))}
            onChange={(v) => list.setFilter(QUERY_KEYS.assignedAgentId, v)}
          />
          <ArchivedToggle
            checked={includeArchived}
            onChange={(next) => list.setFilter(QUERY_KEYS.includeArchived, next ? 'true' : '')}
          />
          {filtered ? <ClearFiltersButton onClear={clearFilters} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="customer-count" aria-live="polite">
          {loading ? 'Loading…' : `${s.customerTotal} ${s.customerTotal === 1 ? 'customer' : 'customers'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Customers table"
        rows={s.visibleCustomers}
        columns={columns}
        rowId="id"
        totalRows={s.customerTotal}
        pageIndex={s.customerFilters.page - 1}
        pageSize={s.customerFilters.pageSize}
        loading={loading}
        error={s.customerState === 'error' ? { message: 'Failed to load customers' } : null}
        onRetry={() => void s.loadCustomers()}
        onPageChange={list.setPage}
        onPageSizeChange={list.setPageSize}
        rowActions={rowActions}
        emptyReason={reason}
        emptyTitle={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].title}
        emptyDescription={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].description}
        emptyAction={reason === 'no_records' ? createButton : clearButton}
      />
      {form ? (
        <CustomerFormDialog
          customer={form.mode === 'edit' ? form.customer : undefined}
          onClose={() => setForm(undefined)}
          onSaved={(saved) => {
            if (form.mode === 'create') navigate(`/app/customers/${encodeURIComponent(saved.id)}`);
          }}
        />
      ) : null}
      <ArchiveCustomerDialog customer={confirming} place="list" onClose={() => setConfirming(undefined)} />
    </PageLayout>
  );
}
