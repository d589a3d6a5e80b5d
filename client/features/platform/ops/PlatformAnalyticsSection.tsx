import { useState } from 'react';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { FilterSelect } from '../../../ui/FilterControls';
import { SearchField } from '../../../ui/SearchField';
import { KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { spaced } from '../rules';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';
import type { AnalyticsOverview, SupportCase, TrendPoint, WorkspaceHealthRow } from './opsModel';
import { opsService } from './opsApi';
import { dayAndMonth, healthTone, priorityTone, ticketStatusTone } from './opsRules';

type View = 'overview' | 'health' | 'support';
const VIEWS: readonly { id: View; label: string }[] = [
  { id: 'overview', label: 'Overview' },
  { id: 'health', label: 'Workspace Health' },
  { id: 'support', label: 'Support Cases' },
];

type OverviewData = [AnalyticsOverview, TrendPoint[]];

function OverviewView({ data, error }: { data: OverviewData | undefined; error: string | undefined }) {
  if (error) {
    return (
      <Panel title="Unable to load analytics">
        <p className="platform-error">{error}</p>
      </Panel>
    );
  }
  const [o, trend] = data ?? [];
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Active workspaces (7d)" value={o?.activeWorkspaces7d} change={`of ${o?.totalWorkspaces ?? 0} total`} />
        <KpiTile label="Total customers" value={o?.totalCustomers} change="Across every workspace" />
        <KpiTile label="Total conversations" value={o?.totalConversations} change={`${o?.inbound ?? 0} in / ${o?.outbound ?? 0} out`} />
        <KpiTile label="Total orders" value={o?.totalOrders} change="All statuses, all workspaces" />
        <KpiTile label="Open tickets" value={o?.openTickets} change={`${o?.resolvedTickets ?? 0} resolved`} />
      </div>
      <Panel title="Completed order revenue by currency" description="Never summed into one number -- currency is per-order, not fixed platform-wide.">
        {o && o.revenueByCurrency.length === 0 ? <p className="platform-hint">No completed orders yet.</p> : null}
        <div className="platform-kpis">
          {(o?.revenueByCurrency ?? []).map((r) => (
            <KpiTile key={r.currency} label={r.currency} value={r.value} change="Completed orders" />
          ))}
        </div>
      </Panel>
      <Panel title="New customers, last 14 days" description="Summed across every workspace, bucketed by UTC calendar day.">
        <div className="platform-kpis platform-trend">
          {(trend ?? []).map((p) => (
            <div key={p.date} className="platform-kpi">
              <span className="platform-kpi-label">{dayAndMonth(`${p.date}T00:00:00Z`)}</span>
              <strong className="platform-kpi-value">{p.newCustomers}</strong>
            </div>
          ))}
        </div>
      </Panel>
    </>
  );
}

const HEALTH_OPTIONS = [
  { value: 'healthy', label: 'Healthy' },
  { value: 'needs_attention', label: 'Needs attention' },
  { value: 'at_risk', label: 'At risk' },
];

const healthColumns: readonly DataTableColumn<WorkspaceHealthRow>[] = [
  {
    id: 'workspace',
    header: 'Workspace',
    cell: (r) => (
      <div className="platform-cell-stack">
        <strong>{r.workspaceName}</strong>
        <span>{r.workspaceSlug}</span>
      </div>
    ),
  },
  { id: 'subscription', header: 'Subscription', cell: (r) => (r.subscriptionStatus ? spaced(r.subscriptionStatus) : 'not configured') },
  {
    id: 'activity',
    header: 'Last activity',
    cell: (r) => `${dayAndMonth(r.lastActivityAt)}${r.daysSinceLastActivity !== undefined ? ` (${r.daysSinceLastActivity}d ago)` : ''}`,
  },
  { id: 'tickets', header: 'Open tickets', cell: (r) => r.openTicketCount },
  { id: 'health', header: 'Health', cell: (r) => <Tone tone={healthTone(r.healthStatus)}>{spaced(r.healthStatus)}</Tone> },
];

function HealthView() {
  const list = useListState();
  const [health, setHealth] = useState('');
  const { data, error, loading } = useLoad(
    `${list.key}|${health}`,
    () => Promise.all([opsService.getWorkspaceHealthSummary(), opsService.listWorkspaceHealth({ ...list.params, health_status: health })]),
    'Unable to load workspace health.',
  );
  const [s, rows] = data ?? [];
  const down = (n: number | undefined) => (n && n > 0 ? 'down' : undefined);
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Total workspaces" value={s?.totalWorkspaces} change="Every workspace, every status" />
        <KpiTile label="Healthy" value={s?.healthy} trend="up" change="Active subscription, recent activity" />
        <KpiTile label="Needs attention" value={s?.needsAttention} trend={down(s?.needsAttention)} change="Billing or activity warning threshold" />
        <KpiTile label="At risk" value={s?.atRisk} trend={down(s?.atRisk)} change="Lapsed billing or dormant 30+ days" />
      </div>
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace name or URL..." aria-label="Search workspace name or URL" />
        <FilterSelect
          label="Filter by health status"
          value={health}
          placeholder="All statuses"
          options={HEALTH_OPTIONS}
          onChange={(next) => {
            setHealth(next);
            list.setPageIndex(0);
          }}
        />
      </div>
      <DataTable
        rows={rows?.items ?? []}
        columns={healthColumns}
        totalRows={rows?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="workspaceId"
        caption="Quorvia platform workspace health"
        emptyReason={list.search.trim() || health ? 'no_filter_match' : 'no_records'}
        emptyTitle="No workspaces found"
        emptyDescription="Try another search or health-status filter."
      />
    </>
  );
}

const TICKET_STATUSES = ['open', 'in_progress', 'waiting_on_customer', 'resolved', 'closed', 'reopened'].map((v) => ({ value: v, label: spaced(v) }));
const PRIORITIES = ['low', 'normal', 'high', 'urgent'].map((v) => ({ value: v, label: v }));

const supportColumns: readonly DataTableColumn<SupportCase>[] = [
  {
    id: 'ticket',
    header: 'Ticket',
    cell: (t) => (
      <div className="platform-cell-stack">
        <strong>{t.ticketNumber}</strong>
        <span>{spaced(t.category)}</span>
      </div>
    ),
  },
  { id: 'workspace', header: 'Workspace', cell: (t) => t.workspaceName },
  { id: 'status', header: 'Status', cell: (t) => <Tone tone={ticketStatusTone(t.status)}>{spaced(t.status)}</Tone> },
  { id: 'priority', header: 'Priority', cell: (t) => <Tone tone={priorityTone(t.priority)}>{t.priority}</Tone> },
  { id: 'age', header: 'Age', cell: (t) => `${t.ageDays}d${t.isOverdue ? ' (overdue)' : ''}` },
  { id: 'resolved', header: 'Resolved', cell: (t) => (t.resolvedAt ? dayAndMonth(t.resolvedAt) : 'N/A') },
];

function SupportView() {
  const list = useListState();
  const [status, setStatus] = useState('');
  const [priority, setPriority] = useState('');
  const { data, error, loading } = useLoad(
    `${list.key}|${status}|${priority}`,
    () => Promise.all([opsService.getSupportCasesSummary(), opsService.listSupportCases({ limit: list.params.limit, offset: list.params.offset, status, priority })]),
    'Unable to load support cases.',
  );
  const [s, rows] = data ?? [];
  const down = (n: number | undefined) => (n && n > 0 ? 'down' : undefined);
  const urgent = s ? (s.byPriority.urgent ?? 0) : undefined;
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Total tickets" value={s?.totalTickets} change="Across every workspace" />
        <KpiTile label="Open" value={s ? (s.byStatus.open ?? 0) : undefined} change={`${s?.byStatus.in_progress ?? 0} in progress`} />
        <KpiTile label="Urgent priority" value={urgent} trend={down(urgent)} change={`${s?.byPriority.high ?? 0} high priority`} />
        <KpiTile label="Overdue" value={s?.overdueCount} trend={down(s?.overdueCount)} change="Past due date, still open" />
      </div>
      <div className="platform-toolbar">
        <FilterSelect
          label="Filter by ticket status"
          value={status}
          placeholder="All statuses"
          options={TICKET_STATUSES}
          onChange={(next) => {
            setStatus(next);
            list.setPageIndex(0);
          }}
        />
        <FilterSelect
          label="Filter by ticket priority"
          value={priority}
          placeholder="All priorities"
          options={PRIORITIES}
          onChange={(next) => {
            setPriority(next);
            list.setPageIndex(0);
          }}
        />
      </div>
      <DataTable
        rows={rows?.items ?? []}
        columns={supportColumns}
        totalRows={rows?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="ticketId"
        caption="Quorvia platform support cases"
        emptyReason={status || priority ? 'no_filter_match' : 'no_records'}
        emptyTitle="No support tickets found"
        emptyDescription="No workspace has created a ticket yet, or try another status or priority filter."
      />
    </>
  );
}

export function PlatformAnalyticsSection() {
  const [view, setView] = useState<View>('overview');
  const [reloads, setReloads] = useState(0);
  // Only the Overview view loads here; the other views load their own lists.
  const overview = useLoad<OverviewData | undefined>(view === 'overview' ? `overview|${reloads}` : 'other', () =>
    view === 'overview' ? Promise.all([opsService.getAnalyticsOverview(), opsService.getAnalyticsTrend(14)]) : Promise.resolve(undefined),
  );
  return (
    <div className="platform-section">
      <SectionHead
        title="Platform Analytics"
        description="Cross-tenant business-activity visibility across every workspace."
        actions={view === 'overview' ? <RefreshButton loading={overview.loading} onRefresh={() => setReloads((n) => n + 1)} /> : null}
      />
      <div className="segmented" role="group" aria-label="Select Platform Analytics view">
        {VIEWS.map((v) => (
          <button key={v.id} type="button" className={`btn btn-sm ${view === v.id ? 'btn-primary' : 'btn-secondary'}`} aria-pressed={view === v.id} onClick={() => setView(v.id)}>
            {v.label}
          </button>
        ))}
      </div>
      {view === 'overview' ? <OverviewView data={overview.data} error={overview.error} /> : view === 'health' ? <HealthView /> : <SupportView />}
    </div>
  );
}
