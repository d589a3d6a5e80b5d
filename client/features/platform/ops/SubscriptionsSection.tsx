import { useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { FilterSelect } from '../../../ui/FilterControls';
import { SearchField } from '../../../ui/SearchField';
import { KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { platformService } from '../api';
import { spaced } from '../rules';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';
import type { PlatformSubscription } from './opsModel';
import { opsService } from './opsApi';
import { formatKobo, shortDate, SUBSCRIPTION_STATUSES, subscriptionTone } from './opsRules';

const columns: readonly DataTableColumn<PlatformSubscription>[] = [
  {
    id: 'workspace',
    header: 'Workspace',
    cell: (s) => (
      <div className="platform-cell-stack">
        <strong>{s.workspaceName}</strong>
        <span>{s.workspaceSlug}</span>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (s) => <Tone tone={subscriptionTone(s.status)}>{spaced(s.status)}</Tone> },
  { id: 'period', header: 'Current period', cell: (s) => `${shortDate(s.currentPeriodStart)} - ${shortDate(s.currentPeriodEnd)}` },
  { id: 'setup', header: 'Setup fee', cell: (s) => (s.setupFeePaidAt ? 'Paid' : 'Unpaid') },
  { id: 'created', header: 'Created', cell: (s) => shortDate(s.createdAt) },
];

const DEFAULTS = { success: 'Subscription updated and audited.', failure: 'The billing action failed.' };

export function subscriptionActions(s: PlatformSubscription): Record<'active' | 'pastDue' | 'readOnly', GuardedAction> {
  const set = (status: string) => (reason: string) => platformService.updateWorkspace(s.organizationId, { subscription_status: status }, reason);
  return {
    active: { title: 'Restore subscription access', description: `Set ${s.workspaceName} to active billing access.`, confirmLabel: 'Apply change', run: set('active') },
    pastDue: {
      title: 'Mark subscription past due',
      description: `Flag ${s.workspaceName} as past due while writes remain enabled.`,
      confirmLabel: 'Apply change',
      destructive: true,
      run: set('past_due'),
    },
    readOnly: {
      title: 'Set subscription read-only',
      description: `Block writes for ${s.workspaceName} while retaining customer data access.`,
      confirmLabel: 'Apply change',
      destructive: true,
      run: set('read_only'),
    },
  };
}

export function SubscriptionsSection() {
  const list = useListState();
  const [status, setStatus] = useState('');
  const guarded = useGuardedAction(list.reload, DEFAULTS);
  const { data, error, loading } = useLoad(
    `${list.key}|${status}`,
    () => Promise.all([opsService.getBillingOverview(), opsService.listSubscriptions({ ...list.params, status })]),
    'Unable to load billing data.',
  );
  const [overview, subs] = data ?? [];
  const rowActions: RowAction<PlatformSubscription>[] = [
    { label: 'Set active', disabled: (s) => s.status === 'active', onAction: (s) => guarded.open(subscriptionActions(s).active) },
    { label: 'Set past due', destructive: true, disabled: (s) => s.status === 'past_due', onAction: (s) => guarded.open(subscriptionActions(s).pastDue) },
    { label: 'Set read-only', destructive: true, disabled: (s) => s.status === 'read_only', onAction: (s) => guarded.open(subscriptionActions(s).readOnly) },
  ];
  const down = (n: number | undefined) => (n && n > 0 ? 'down' : undefined);
  return (
    <div className="platform-section">
      <SectionHead
        title="Subscriptions & billing"
        description="Real billing standing and revenue collected across every Quorvia workspace."
        actions={<RefreshButton loading={loading} onRefresh={list.reload} />}
      />
      <div className="platform-kpis">
        <KpiTile label="Active" value={overview?.activeCount} change="Subscriptions" />
        <KpiTile label="Past due" value={overview?.pastDueCount} trend={down(overview?.pastDueCount)} change="Needs attention" />
        <KpiTile label="Grace" value={overview?.graceCount} trend={down(overview?.graceCount)} change="Warned" />
        <KpiTile label="Read-only" value={overview?.readOnlyCount} trend={down(overview?.readOnlyCount)} change="Writes blocked" />
        <KpiTile label="Revenue (30d)" value={overview ? formatKobo(overview.revenue30d, overview.currency) : undefined} change="Collected" />
        <KpiTile label="Revenue (all time)" value={overview ? formatKobo(overview.revenueAllTime, overview.currency) : undefined} change="Collected" />
      </div>
      {overview ? (
        <Panel title="Recent failed payments" description="The last 10 failed invoices across all workspaces.">
          {overview.recentFailedPayments.length === 0 ? (
            <p className="platform-hint">No failed payments recorded.</p>
          ) : (
            <ul className="platform-rows">
              {overview.recentFailedPayments.map((p, i) => (
                <li key={`${p.workspaceSlug}-${i}`}>
                  <strong>{p.workspaceName}</strong>
                  <span>{p.failureReason ?? 'No reason recorded'}</span>
                  <span>{formatKobo(p.amountKobo, p.currency)}</span>
                </li>
              ))}
            </ul>
          )}
        </Panel>
      ) : null}
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace name or URL..." aria-label="Search workspace name or URL" />
        <FilterSelect
          label="Filter by subscription status"
          value={status}
          placeholder="All statuses"
          options={SUBSCRIPTION_STATUSES}
          onChange={(next) => {
            setStatus(next);
            list.setPageIndex(0);
          }}
        />
      </div>
      <DataTable
        rows={subs?.items ?? []}
        columns={columns}
        totalRows={subs?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia platform subscriptions"
        emptyReason={list.search.trim() || status ? 'no_filter_match' : 'no_records'}
        emptyTitle="No subscriptions found"
        emptyDescription="Try another search or status filter."
      />
      <GuardedActionDialogs state={guarded} />
    </div>
  );
}
