import { Eye, Lock, Plus } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { StatusBadge } from '../../../ui/StatusBadge';
import { EmptyState, type EmptyReason } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { NewTicketForm } from '../components/NewTicketForm';
import { AgentName, DueCell, PriorityWord, TicketStatusBadge } from '../components/TicketBits';
import '../components/tickets.css';
import {
  CATEGORY_LABELS,
  PRIORITY_LABELS,
  STATUS_LABELS,
  TICKET_CATEGORIES,
  TICKET_PRIORITIES,
  TICKET_STATUSES,
  listStatusTone,
  spaced,
  type Ticket,
} from '../model';
import { useTicketQuerySync } from './useTicketQuery';

const EMPTY_COPY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No tickets yet', description: 'Tickets created from customer support issues will appear here.' },
  no_search_match: { title: 'No search results', description: 'No tickets matched your search. Try a different term.' },
  no_filter_match: { title: 'No matches', description: 'No tickets match the active filters. Clear filters to see all.' },
};

const HEADER = { title: 'Tickets', description: 'Track customer support issues, assign agents, and manage resolutions.' };

const ticketPath = (id: string) => `/app/tickets/${encodeURIComponent(id)}`;

function useTicketColumns(): DataTableColumn<Ticket>[] {
  const agents = useAppStore((s) => s.ticketAgents);
  return useMemo(
    () => [
      {
        id: 'number',
        header: 'Ticket',
        width: 110,
        cell: (t) => (
          <Link className="ticket-number" to={ticketPath(t.id)}>
            {t.ticketNumber}
          </Link>
        ),
      },
      {
        id: 'subject',
        header: 'Subject',
        cell: (t) => (
          <span className="ticket-clip ticket-subject" title={t.title}>
            {t.title}
          </span>
        ),
      },
      { id: 'customer', header: 'Customer', cell: (t) => <span className="ticket-clip">{t.customerName || 'N/A'}</span> },
      { id: 'status', header: 'Status', cell: (t) => <TicketStatusBadge status={t.status} tone={listStatusTone(t.status)} /> },
      { id: 'priority', header: 'Priority', cell: (t) => <PriorityWord priority={t.priority} /> },
      { id: 'category', header: 'Category', cell: (t) => <StatusBadge status="neutral" label={spaced(t.category)} /> },
      { id: 'assigned', header: 'Assigned', cell: (t) => <AgentName id={t.assignedAgentId} members={agents} none="N/A" /> },
      { id: 'due', header: 'Due', cell: (t) => <DueCell dueAt={t.dueAt} /> },
      { id: 'created', header: 'Created', cell: (t) => <RelativeTime value={t.createdAt} /> },
    ],
    [agents],
  );
}

/** `/app/tickets` */
export function TicketListScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('tickets.view');
  const canCreate = permissions.can('tickets.create');
  const list = useListController({ defaultPageSize: 20 });
  const navigate = useNavigate();
  const location = useLocation();
  // A customer profile opens the form with its customer chosen.
  const presetCustomer = (location.state as { newTicketFor?: string } | null)?.newTicketFor;
  const [formOpen, setFormOpen] = useState(presetCustomer !== undefined && canCreate);
  const s = useAppStore(
    useShallow((st) => ({
      visibleTickets: st.visibleTickets,
      ticketTotal: st.ticketTotal,
      ticketState: st.ticketState,
      ticketFilters: st.ticketFilters,
      loadTickets: st.loadTickets,
      loadTicketAgents: st.loadTicketAgents,
    })),
  );
  const columns = useTicketColumns();
  useTicketQuerySync(list, canView);
  const { loadTicketAgents } = s;
  useEffect(() => {
    if (canView) void loadTicketAgents();
  }, [canView, loadTicketAgents]);

  const newButton = canCreate ? (
    <button type="button" className="btn btn-primary" onClick={() => setFormOpen(true)}>
      <Plus size={15} aria-hidden="true" />
      New ticket
    </button>
  ) : null;

  if (!canView) {
    return (
      <PageLayout variant="table">
        <PageHeader {...HEADER} />
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view tickets." />
      </PageLayout>
    );
  }

  const status = list.filters.status ?? '';
  const priority = list.filters.priority ?? '';
  const category = list.filters.category ?? '';
  const filtered = status !== '' || priority !== '' || category !== '';
  const reason: EmptyReason = list.search ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const loading = s.ticketState === 'loading';
  const clearButton = <ClearFiltersButton onClear={list.clearFilters} aria-label="Clear filters" />;
  const rowActions: RowAction<Ticket>[] = [{ label: 'View ticket', icon: Eye, onAction: (t) => navigate(ticketPath(t.id)) }];

  return (
    <PageLayout variant="table">
      <PageHeader {...HEADER} actions={newButton} />
      {formOpen ? (
        <NewTicketForm
          {...(presetCustomer ? { customerId: presetCustomer } : {})}
          onCancel={() => setFormOpen(false)}
          onCreated={(t) => navigate(ticketPath(t.id))}
        />
      ) : null}
      <PageToolbar>
        <div className="ticket-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search by title, number, or customer…" aria-label="Search tickets" />
        </div>
        <FilterBar>
          <FilterSelect
            label="Status"
            value={status}
            options={TICKET_STATUSES.map((v) => ({ value: v, label: STATUS_LABELS[v] }))}
            onChange={(v) => list.setFilter('status', v)}
          />
          <FilterSelect
            label="Priority"
            value={priority}
            options={TICKET_PRIORITIES.map((v) => ({ value: v, label: PRIORITY_LABELS[v] }))}
            onChange={(v) => list.setFilter('priority', v)}
          />
          <FilterSelect
            label="Category"
            value={category}
            options={TICKET_CATEGORIES.map((v) => ({ value: v, label: CATEGORY_LABELS[v] }))}
            onChange={(v) => list.setFilter('category', v)}
          />
          {filtered || list.search ? clearButton : null}
        </FilterBar>
        <span className="ticket-count" aria-live="polite">
          {loading ? 'Loading…' : `${s.ticketTotal} ${s.ticketTotal === 1 ? 'ticket' : 'tickets'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Tickets table"
        rows={s.visibleTickets}
        columns={columns}
        rowId="id"
        totalRows={s.ticketTotal}
        pageIndex={s.ticketFilters.page - 1}
        pageSize={s.ticketFilters.pageSize}
        loading={loading}
        error={s.ticketState === 'error' ? { message: 'Failed to load tickets' } : null}
        onRetry={() => void s.loadTickets()}
        onPageChange={list.setPage}
        onPageSizeChange={list.setPageSize}
        rowActions={rowActions}
        emptyReason={reason}
        emptyTitle={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].title}
        emptyDescription={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].description}
        emptyAction={reason === 'no_records' ? newButton : clearButton}
      />
    </PageLayout>
  );
}
