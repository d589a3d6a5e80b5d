import { useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { FilterSelect } from '../../../ui/FilterControls';
import { SearchField } from '../../../ui/SearchField';
import { KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { spaced } from '../rules';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';
import type { PlatformJob } from './opsModel';
import { opsService } from './opsApi';
import { attemptsText, BUCKETS, canCancel, canRetry, hasRowActions, jobStatusTone, QUEUES, queueLabel, queueStatuses, shortDate, type Queue } from './opsRules';

const columns: readonly DataTableColumn<PlatformJob>[] = [
  {
    id: 'workspace',
    header: 'Workspace',
    cell: (j) => (
      <div className="platform-cell-stack">
        <strong>{j.workspaceName || 'Platform'}</strong>
        <span>{j.workspaceSlug}</span>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (j) => <Tone tone={jobStatusTone(j.status)}>{spaced(j.status)}</Tone> },
  { id: 'attempts', header: 'Attempts', cell: (j) => attemptsText(j.attempts, j.maxAttempts) },
  {
    id: 'error',
    header: 'Last error',
    cell: (j) =>
      j.lastErrorCode || j.lastErrorSummary ? (
        <span className="platform-job-error">
          {j.lastErrorCode ? <strong>{j.lastErrorCode}</strong> : null} {j.lastErrorSummary}
        </span>
      ) : (
        'None'
      ),
  },
  { id: 'created', header: 'Created', cell: (j) => shortDate(j.createdAt) },
];

const DEFAULTS = { success: 'Job action completed and audited.', failure: 'The job action failed.' };

export function jobActions(queue: Queue, j: PlatformJob): Record<'retry' | 'cancel', GuardedAction> {
  const where = `(workspace: ${j.workspaceName || 'Platform'})`;
  return {
    retry: {
      title: 'Retry job',
      description: `Requeue this ${queue} job ${where}.`,
      confirmLabel: 'Retry',
      impact: ['Resets the job to queued so the next worker poll picks it up again.'],
      run: (reason) => opsService.retryJob(j.id, queue, reason),
    },
    cancel: {
      title: 'Cancel job',
      description: `Cancel this ${queue} job ${where}.`,
      confirmLabel: 'Cancel job',
      destructive: true,
      impact: [
        'Marks the job cancelled; it will never be picked up by a worker.',
        'Only queued/pending or failed jobs can be cancelled here -- an actively leased job cannot be interrupted safely.',
      ],
      run: (reason) => opsService.cancelJob(j.id, queue, reason),
    },
  };
}

export function JobsSection() {
  const list = useListState();
  const [queue, setQueue] = useState<Queue>('automation');
  const [status, setStatus] = useState('');
  const guarded = useGuardedAction(list.reload, DEFAULTS);
  const { data, error, loading } = useLoad(
    `${list.key}|${queue}|${status}`,
    () => Promise.all([opsService.getJobsSummary(), opsService.listJobs({ ...list.params, queue, status })]),
    'Unable to load job queues.',
  );
  const [summary, jobs] = data ?? [];
  const switchQueue = (next: Queue) => {
    setQueue(next);
    setStatus('');
    list.setSearch('');
  };
  const rowActions: RowAction<PlatformJob>[] = hasRowActions(queue)
    ? [
        { label: 'Retry job', disabled: (j) => !canRetry(queue, j.status), onAction: (j) => guarded.open(jobActions(queue, j).retry) },
        { label: 'Cancel job', destructive: true, disabled: (j) => !canCancel(queue, j.status), onAction: (j) => guarded.open(jobActions(queue, j).cancel) },
      ]
    : [];
  const counts = summary?.[queue];
  return (
    <div className="platform-section">
      <SectionHead
        title="Jobs & queues"
        description="Read-only view of the durable lease-queue tables backing automations, broadcasts, and media ingestion."
        actions={<RefreshButton loading={loading} onRefresh={list.reload} />}
      />
      <div className="platform-kpis">
        {QUEUES.map((q) => {
          const c = summary?.[q.id];
          return <KpiTile key={q.id} label={q.label} value={c?.total} trend={c && c.failed > 0 ? 'down' : undefined} change={`${c?.failed ?? 0} failed`} />;
        })}
      </div>
      <Panel title={`${queueLabel(queue)} queue breakdown`}>
        <div className="platform-kpis">
          {BUCKETS.map((b) => (
            <div key={b.id} className="platform-kpi">
              <Tone tone={b.tone}>{b.id}</Tone>
              <strong className="platform-kpi-value">{counts?.[b.id] ?? 0}</strong>
            </div>
          ))}
        </div>
      </Panel>
      <div className="platform-toolbar">
        <div className="segmented" role="group" aria-label="Select job queue">
          {QUEUES.map((q) => (
            <button key={q.id} type="button" className={`btn btn-sm ${queue === q.id ? 'btn-primary' : 'btn-secondary'}`} aria-pressed={queue === q.id} onClick={() => switchQueue(q.id)}>
              {q.label}
            </button>
          ))}
        </div>
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace name or URL..." aria-label="Search workspace name or URL" />
        <FilterSelect
          key={queue}
          label="Filter by job status"
          value={status}
          placeholder="All statuses"
          options={queueStatuses(queue).map((s) => ({ value: s, label: spaced(s) }))}
          onChange={(next) => {
            setStatus(next);
            list.setPageIndex(0);
          }}
        />
      </div>
      <DataTable
        rows={jobs?.items ?? []}
        columns={columns}
        totalRows={jobs?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia platform job queues"
        emptyReason={list.search.trim() || status ? 'no_filter_match' : 'no_records'}
        emptyTitle="No jobs found"
        emptyDescription="Try another search or status filter, or switch queues."
      />
      <GuardedActionDialogs state={guarded} />
    </div>
  );
}
