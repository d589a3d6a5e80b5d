import '../controls.css';
import { useId, useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import { KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { formatDateTime, spaced } from '../rules';
import { percent, safetyService, type PlatformBroadcast } from '../safety';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useLoad } from '../useLoad';

const DEFAULTS = { success: 'Broadcast action completed and audited.', failure: 'The broadcast action failed.' };

function statusTone(status: string) {
  if (status === 'sending') return 'info';
  if (status === 'paused') return 'warning';
  if (status === 'completed') return 'success';
  if (status === 'cancelled' || status === 'failed' || status === 'requires_attention') return 'error';
  return 'neutral';
}

const dateTime = (iso: string | undefined) => (iso ? formatDateTime(iso) : 'N/A');

const columns: readonly DataTableColumn<PlatformBroadcast>[] = [
  {
    id: 'workspace',
    header: 'Workspace',
    cell: (b) => (
      <div className="platform-cell-stack">
        <strong>{b.workspaceName}</strong>
        <span>{b.workspaceSlug}</span>
      </div>
    ),
  },
  {
    id: 'broadcast',
    header: 'Broadcast',
    cell: (b) => (
      <div className="platform-cell-stack">
        <strong>{b.name}</strong>
        <span>{b.channel}</span>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (b) => <Tone tone={statusTone(b.status)}>{spaced(b.status)}</Tone> },
  {
    id: 'recipients',
    header: 'Recipients',
    cell: (b) => (
      <span className="platform-chips">
        {b.recipientCount}
        {b.isLargeSend ? <Tone tone="warning">Large</Tone> : null}
      </span>
    ),
  },
  {
    id: 'delivery',
    header: 'Delivered / Failed',
    cell: (b) => (
      <span className="platform-chips">
        {`${b.deliveredCount} / ${b.failedCount} (${percent(b.failureRate)})`}
        {b.isHighFailureRate ? <Tone tone="error">High failure</Tone> : null}
      </span>
    ),
  },
  { id: 'started', header: 'Started', cell: (b) => dateTime(b.startedAt) },
];

export function broadcastAction(b: PlatformBroadcast, action: 'pause' | 'resume' | 'cancel'): GuardedAction {
  const where = `"${b.name}" (workspace: ${b.workspaceName})`;
  const run = (reason: string) => safetyService.broadcastAction(b.id, action, reason);
  if (action === 'pause') {
    return {
      title: 'Pause broadcast',
      description: `Pause ${where}. This behaves exactly like the tenant's own pause control.`,
      impact: ['Stops queuing new recipients immediately.', 'Already-sent messages are not affected.'],
      confirmLabel: 'Pause',
      run,
    };
  }
  if (action === 'resume') {
    return { title: 'Resume broadcast', description: `Resume ${where}.`, impact: ['Requeues remaining eligible recipients for delivery.'], confirmLabel: 'Resume', run };
  }
  return {
    title: 'Cancel broadcast',
    description: `Cancel ${where}. This cannot be undone.`,
    impact: ['Marks the broadcast cancelled and stops all further delivery.', 'Already-sent messages are not recalled.'],
    confirmLabel: 'Cancel broadcast',
    destructive: true,
    run,
  };
}

function WorkspaceControls({ open }: { open: (a: GuardedAction) => void }) {
  const id = useId();
  const [workspaceId, setWorkspaceId] = useState('');
  const target = workspaceId.trim();
  return (
    <Panel title="Workspace incident controls">
      <div className="platform-inline-form">
        <label className="form-field-label" htmlFor={id}>
          Workspace ID
        </label>
        <input id={id} className="input" placeholder="Paste a workspace UUID to target it" value={workspaceId} onChange={(e) => setWorkspaceId(e.target.value)} />
        <button
          type="button"
          className="btn btn-danger btn-sm"
          disabled={!target}
          onClick={() =>
            open({
              title: 'Pause all active broadcasts',
              description: `Pause every currently-sending broadcast for workspace ${target}.`,
              impact: ["Only broadcasts currently in the 'sending' state are affected.", 'The exact set paused is recorded so a later resume restores only these.'],
              confirmLabel: 'Pause all',
              destructive: true,
              run: (reason) => safetyService.pauseWorkspaceBroadcasts(target, reason),
              success: (n) => `Paused ${String(n)} broadcast(s).`,
            })
          }
        >
          Pause all active
        </button>
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          disabled={!target}
          onClick={() =>
            open({
              title: 'Resume paused broadcasts',
              description: `Resume the broadcasts the most recent platform pause paused for workspace ${target}.`,
              impact: ['Never resumes a broadcast a tenant admin has since cancelled or otherwise changed.'],
              confirmLabel: 'Resume',
              run: (reason) => safetyService.resumeWorkspaceBroadcasts(target, reason),
              success: (n) => `Resumed ${String(n)} broadcast(s).`,
            })
          }
        >
          Resume paused
        </button>
      </div>
    </Panel>
  );
}

export function BroadcastSafetySection() {
  const [reloads, setReloads] = useState(0);
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  const [activeOnly, setActiveOnly] = useState(true);
  const [pageIndex, setPageIndex] = useState(0);
  const [pageSize, setPageSize] = useState(20);
  const reload = () => setReloads((n) => n + 1);
  const guarded = useGuardedAction(reload, DEFAULTS);
  const query = { status, activeOnly, search, limit: pageSize, offset: pageIndex * pageSize };
  const { data, error, loading } = useLoad(
    JSON.stringify({ ...query, reloads }),
    async () => {
      const [summary, list] = await Promise.all([safetyService.getBroadcastsSummary(), safetyService.listBroadcasts(query)]);
      return { summary, list };
    },
    'Unable to load broadcasts.',
  );
  const summary = data?.summary;
  const statuses = Object.keys(summary?.byStatus ?? {}).sort();
  const firstPage = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setPageIndex(0);
  };
  const rowActions: RowAction<PlatformBroadcast>[] = [
    { label: 'Pause broadcast', disabled: (b) => b.status !== 'sending' && b.status !== 'queued', onAction: (b) => guarded.open(broadcastAction(b, 'pause')) },
    { label: 'Resume broadcast', disabled: (b) => b.status !== 'paused', onAction: (b) => guarded.open(broadcastAction(b, 'resume')) },
    { label: 'Cancel broadcast', destructive: true, disabled: (b) => b.status === 'completed' || b.status === 'cancelled', onAction: (b) => guarded.open(broadcastAction(b, 'cancel')) },
  ];
  const threshold = Math.round((summary?.highFailureRateThreshold ?? 0) * 100);
  return (
    <div className="platform-section">
      <SectionHead
        title="Broadcast Safety"
        description="Cross-tenant visibility into active broadcasts, with pause, resume, and cancel controls identical to a tenant admin's own."
        actions={<RefreshButton loading={loading} onRefresh={reload} />}
      />
      <div className="platform-kpis">
        <KpiTile label="Active broadcasts" value={summary?.activeCount} change="Sending, paused, scheduled, or requiring attention" />
        <KpiTile label="Large sends" value={summary?.largeSendActiveCount} change={`>= ${summary?.largeSendThreshold ?? 0} recipients`} trend={(summary?.largeSendActiveCount ?? 0) > 0 ? 'down' : undefined} />
        <KpiTile label="High failure rate" value={summary?.highFailureRateActiveCount} change={`>= ${threshold}% failed`} trend={(summary?.highFailureRateActiveCount ?? 0) > 0 ? 'down' : undefined} />
      </div>
      <WorkspaceControls open={guarded.open} />
      <div className="platform-toolbar">
        <SearchField value={search} onChange={firstPage(setSearch)} placeholder="Search workspace or broadcast name..." aria-label="Search workspace or broadcast name" />
        <select className="input" aria-label="Filter by broadcast status" value={status} onChange={(e) => firstPage(setStatus)(e.target.value)}>
          <option value="">{activeOnly ? 'Active statuses' : 'All statuses'}</option>
          {statuses.map((s) => (
            <option key={s} value={s}>
              {spaced(s)}
            </option>
          ))}
        </select>
        <label className="platform-check">
          <input type="checkbox" checked={activeOnly} disabled={status !== ''} onChange={(e) => firstPage(setActiveOnly)(e.target.checked)} /> Active only
        </label>
      </div>
      <DataTable
        rows={data?.list.items ?? []}
        columns={columns}
        totalRows={data?.list.total ?? 0}
        pageIndex={pageIndex}
        pageSize={pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={reload}
        onPageChange={setPageIndex}
        onPageSizeChange={firstPage(setPageSize)}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia platform broadcasts"
        emptyReason={search.trim() || status ? 'no_filter_match' : 'no_records'}
        emptyTitle="No broadcasts found"
        emptyDescription="Try another search or status filter, or uncheck Active only."
      />
      <GuardedActionDialogs state={guarded} />
    </div>
  );
}
