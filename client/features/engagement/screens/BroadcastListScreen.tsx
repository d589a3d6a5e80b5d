import { Eye, Lock, Megaphone, Plus } from 'lucide-react';
import { useEffect, useMemo } from 'react';
import { Link, useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { Badge } from '../components/Badge';
import { EmptyState, type EmptyReason } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { Notice } from '../components/Notice';
import '../components/engagement.css';
import { BROADCAST_STATUSES, labelOf, type Broadcast, type Segment } from '../model';
import { registerEngagementSlice } from '../register';
import { audienceText, broadcastTone, percentOf } from '../rules';

registerEngagementSlice();

const EMPTY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No broadcasts yet', description: 'Create a broadcast campaign to reach your customers at scale.' },
  no_search_match: { title: 'No search results', description: 'No broadcasts matched your search. Try a different term.' },
  no_filter_match: { title: 'No matches', description: 'No broadcasts match the active filters. Clear filters to see all.' },
};

export function absoluteTime(value?: string): string {
  if (!value) return 'N/A';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? 'N/A' : d.toLocaleString('en-KE', { dateStyle: 'medium', timeStyle: 'short' });
}

function Rate({ count, total, tone }: { count: number; total: number; tone?: 'info' | 'accent' }) {
  if (count === 0 || total === 0) return <span className="eng-muted">N/A</span>;
  const pct = percentOf(count, total);
  return (
    <span>
      {count.toLocaleString('en-KE')} <span className="eng-muted">({pct}%)</span>
      <span className={`eng-meter${tone ? ` is-${tone}` : ''}`} aria-hidden="true">
        <span style={{ width: `${pct}%` }} />
      </span>
    </span>
  );
}

function useColumns(segments: readonly Segment[]): DataTableColumn<Broadcast>[] {
  return useMemo(
    () => [
      {
        id: 'name',
        header: 'Name',
        cell: (b) => (
          <div className="eng-name-cell">
            <Megaphone size={16} aria-hidden="true" />
            <div className="eng-name-text">
              <Link className="eng-link" to={`/app/broadcasts/${encodeURIComponent(b.id)}`}>
                {b.name}
              </Link>
              {b.description ? <span className="eng-muted eng-clip">{b.description}</span> : null}
            </div>
          </div>
        ),
      },
      {
        id: 'status',
        header: 'Status',
        width: 150,
        cell: (b) => <Badge status={broadcastTone(b.status)} label={labelOf(BROADCAST_STATUSES, b.status)} />,
      },
      { id: 'audience', header: 'Audience', cell: (b) => audienceText(b, segments) },
      { id: 'delivered', header: 'Delivered', width: 130, cell: (b) => <Rate count={b.deliveredCount} total={b.recipientCount} /> },
      { id: 'read', header: 'Read', width: 130, cell: (b) => <Rate count={b.readCount} total={b.recipientCount} tone="info" /> },
      { id: 'scheduled', header: 'Scheduled', width: 150, cell: (b) => absoluteTime(b.scheduledAt) },
      { id: 'created', header: 'Created', width: 120, cell: (b) => <RelativeTime value={b.createdAt} /> },
    ],
    [segments],
  );
}

/** `/app/broadcasts` */
export function BroadcastListScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('broadcasts.view');
  const list = useListController();
  const navigate = useNavigate();
  const s = useAppStore(
    useShallow((st) => ({
      rows: st.visibleBroadcasts,
      state: st.broadcastState,
      segments: st.segments,
      filters: st.broadcastFilters,
      load: st.loadBroadcasts,
      loadTemplates: st.loadTemplates,
      loadSegments: st.loadSegments,
    })),
  );
  const columns = useColumns(s.segments);
  const status = list.filters.status ?? '';
  const search = list.search;
  const { loadTemplates, loadSegments } = s;

  useEffect(() => {
    if (!canView) return;
    void loadTemplates().catch(() => undefined);
    void loadSegments().catch(() => undefined);
  }, [canView, loadTemplates, loadSegments]);

  // The store follows the address query: one reload per change of search or status.
  useEffect(() => {
    if (!canView) return;
    useAppStore.setState((st) => ({ broadcastFilters: { ...st.broadcastFilters, search, status: status || 'all' } }));
    void useAppStore.getState().loadBroadcasts();
  }, [canView, search, status]);

  const createButton = permissions.can('broadcasts.create') ? (
    <Link className="btn btn-primary eng-button-link" to="/app/broadcasts/new">
      <Plus size={15} aria-hidden="true" />
      New broadcast
    </Link>
  ) : null;
  const header = (
    <PageHeader
      title="Broadcasts"
      description="Send bulk WhatsApp messages to customers, segments, or your full contact list."
      actions={canView ? createButton : null}
    />
  );
  if (!canView) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view broadcasts." />
      </PageLayout>
    );
  }
  const filtered = search !== '' || status !== '';
  const reason: EmptyReason = search ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const loading = s.state === 'loading';
  const clear = () => list.clearAll();

  return (
    <PageLayout variant="table">
      {header}
      <Notice label="Live sending is disabled.">
        <strong>Live sending is disabled.</strong> This installation is not connected to a live WhatsApp provider (
        <code>META_LIVE_MODE=false</code>). Broadcasts can be created and reviewed but no messages will be delivered to real
        recipients.
      </Notice>
      <PageToolbar>
        <div className="eng-search">
          <SearchField value={search} onChange={list.setSearch} placeholder="Search by name or description…" aria-label="Search broadcasts" />
        </div>
        <FilterBar>
          <FilterSelect
            label="Status"
            value={status}
            options={BROADCAST_STATUSES.map((v) => ({ value: v.value, label: v.label }))}
            onChange={(v) => list.setFilter('status', v)}
          />
          {filtered ? <ClearFiltersButton onClear={clear} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="eng-count" aria-live="polite">
          {loading ? 'Loading…' : `${s.rows.length} ${s.rows.length === 1 ? 'broadcast' : 'broadcasts'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Broadcasts table"
        rows={s.rows}
        columns={columns}
        rowId="id"
        totalRows={s.rows.length}
        pageIndex={0}
        pageSize={Math.max(s.rows.length, 1)}
        loading={loading}
        error={s.state === 'error' ? { message: 'Failed to load broadcasts' } : null}
        onRetry={() => void s.load()}
        onPageChange={() => undefined}
        onPageSizeChange={() => undefined}
        rowActions={[{ label: 'View details', icon: Eye, onAction: (b) => navigate(`/app/broadcasts/${encodeURIComponent(b.id)}`) }]}
        emptyReason={reason}
        emptyTitle={EMPTY[reason as keyof typeof EMPTY].title}
        emptyDescription={EMPTY[reason as keyof typeof EMPTY].description}
        emptyAction={
          reason === 'no_records' ? (
            createButton
          ) : reason === 'no_filter_match' ? (
            <button type="button" className="btn btn-secondary" onClick={clear}>
              Clear filters
            </button>
          ) : null
        }
      />
    </PageLayout>
  );
}
