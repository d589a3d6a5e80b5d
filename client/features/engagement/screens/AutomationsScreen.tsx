import { Lock, Plus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { Badge } from '../components/Badge';
import { EmptyState, ErrorState } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { automationListQuery, automationService } from '../api';
import { CreateAutomationDialog, DryRunDialog, HistoryDialog } from '../components/AutomationDialogs';
import { Notice } from '../components/Notice';
import '../components/engagement.css';
import { AUTOMATION_STATUSES, labelOf, TRIGGER_TYPES, type Automation, type AutomationExecution, type DryRunResult } from '../model';

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

type DryRunState = { rule: Automation; result?: DryRunResult; error?: string };
type HistoryState = { rule: Automation; loading: boolean; items: AutomationExecution[]; error?: string };

/** `/app/automations` (and `/app/automations/{id}`): rules held by the screen itself. */
export function AutomationsScreen() {
  const permissions = usePermissions();
  const canRead = permissions.can('automations.read');
  const flags = useAppStore((s) => s.session?.featureFlags);
  const list = useListController({ defaultPageSize: 20 });
  const [rows, setRows] = useState<Automation[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [failure, setFailure] = useState<string>();
  const [creating, setCreating] = useState(false);
  const [dryRun, setDryRun] = useState<DryRunState>();
  const [history, setHistory] = useState<HistoryState>();
  const [deleting, setDeleting] = useState<Automation>();
  const status = list.filters.status ?? '';
  const trigger = list.filters.trigger ?? '';
  const query = automationListQuery({ q: list.search, status, trigger, page: list.pageIndex + 1, pageSize: list.pageSize });

  const [requested, setRequested] = useState({ query, canRead });
  if (requested.query !== query || requested.canRead !== canRead) {
    setRequested({ query, canRead });
    if (canRead) setLoading(true);
  }
  const fetchPage = useCallback(
    () =>
      automationService
        .list(query)
        .then(
          (page) => {
            setRows(page.items);
            setTotal(page.total);
            setFailure(undefined);
          },
          (error: unknown) => setFailure(messageOf(error, 'Automation API unavailable.')),
        )
        .finally(() => setLoading(false)),
    [query],
  );
  const load = () => {
    setLoading(true);
    void fetchPage();
  };
  useEffect(() => {
    if (canRead) void fetchPage();
  }, [canRead, fetchPage]);

  const replaceRow = (rule: Automation) => setRows((r) => r.map((x) => (x.id === rule.id ? rule : x)));
  const setStatus = (rule: Automation, next: 'enabled' | 'disabled') =>
    void automationService.setStatus(rule.id, next).then(replaceRow, () => undefined);
  const runDry = (rule: Automation) => {
    setDryRun({ rule });
    automationService.dryRun(rule.id).then(
      (result) => setDryRun({ rule, result }),
      (error: unknown) => setDryRun({ rule, error: messageOf(error, 'Dry run failed.') }),
    );
  };
  const openHistory = (rule: Automation) => {
    setHistory({ rule, loading: true, items: [] });
    automationService.executions(rule.id).then(
      (items) => setHistory({ rule, loading: false, items }),
      (error: unknown) => setHistory({ rule, loading: false, items: [], error: messageOf(error, 'Failed to load execution history.') }),
    );
  };
  const create = async (v: { name: string; description: string; trigger: string }) => {
    const rule = await automationService.create({ name: v.name, description: v.description, trigger_type: v.trigger });
    setRows((r) => [rule, ...r]);
    setTotal((t) => t + 1);
  };
  const confirmDelete = () => {
    if (!deleting) return;
    const id = deleting.id;
    automationService.delete(id).then(
      () => {
        setRows((r) => r.filter((x) => x.id !== id));
        setTotal((t) => t - 1);
        setDeleting(undefined);
      },
      () => undefined,
    );
  };

  const canEnable = permissions.can('automations.enable');
  const actions: RowAction<Automation>[] = [
    { label: 'Enable', disabled: (a) => !canEnable || a.status === 'enabled', onAction: (a) => setStatus(a, 'enabled') },
    { label: 'Disable', disabled: (a) => !canEnable || a.status !== 'enabled', onAction: (a) => setStatus(a, 'disabled') },
    { label: 'Dry run', disabled: () => !permissions.can('automations.execute'), onAction: runDry },
    { label: 'View history', disabled: () => !permissions.can('automations.view_history'), onAction: openHistory },
    {
      label: 'Delete',
      destructive: true,
      disabled: (a) => a.status === 'enabled' || !permissions.can('automations.update'),
      onAction: setDeleting,
    },
  ];
  const columns: DataTableColumn<Automation>[] = [
    {
      id: 'name',
      header: 'Name',
      cell: (a) => (
        <div className="eng-name-text">
          <strong>{a.name}</strong>
          {a.description ? <span className="eng-muted eng-clip">{a.description}</span> : null}
        </div>
      ),
    },
    {
      id: 'status',
      header: 'Status',
      width: 120,
      cell: (a) => <Badge status={a.status} label={labelOf(AUTOMATION_STATUSES, a.status)} size="small" dot />,
    },
    { id: 'trigger', header: 'Trigger', width: 180, cell: (a) => labelOf(TRIGGER_TYPES, a.trigger_type) },
    {
      id: 'error',
      header: 'Last error',
      width: 220,
      cell: (a) =>
        a.last_error_summary ? (
          <span className="eng-error-text eng-clip" style={{ maxWidth: 200 }} title={a.last_error_summary}>
            {a.last_error_summary}
          </span>
        ) : (
          'N/A'
        ),
    },
    { id: 'updated', header: 'Updated', width: 120, cell: (a) => <RelativeTime value={a.updated_at} /> },
  ];

  const createButton = permissions.can('automations.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
      <Plus size={15} aria-hidden="true" />
      Create rule
    </button>
  ) : null;
  const header = <PageHeader title="Automations" description="Production-safe workflow rules, dry-runs, and execution history." actions={canRead ? createButton : null} />;
  if (!canRead) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view automations (automations.read)." />
      </PageLayout>
    );
  }
  const anyFilter = list.search !== '' || status !== '' || trigger !== '';
  const reason = list.search ? 'no_search_match' : anyFilter ? 'no_filter_match' : 'no_records';

  return (
    <PageLayout variant="table">
      {header}
      {flags?.new_automation_runs === false ? (
        <Notice label="Automation execution is paused platform-wide.">
          <strong>Automation execution is paused platform-wide.</strong> A platform administrator has disabled the{' '}
          <code>new_automation_runs</code> flag as an operational kill-switch. Rules can still be created and edited, but no automation runs
          will execute until this is re-enabled.
        </Notice>
      ) : null}
      <PageToolbar>
        <div className="eng-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search automations…" aria-label="Search automations" />
        </div>
        <FilterBar>
          <FilterSelect label="Status" value={status} options={[...AUTOMATION_STATUSES]} onChange={(v) => list.setFilter('status', v)} />
          <FilterSelect label="Trigger" value={trigger} options={[...TRIGGER_TYPES]} onChange={(v) => list.setFilter('trigger', v)} />
          {anyFilter ? <ClearFiltersButton onClear={list.clearAll} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="eng-count" aria-live="polite">{`${total} ${total === 1 ? 'rule' : 'rules'}`}</span>
      </PageToolbar>
      {failure ? (
        <ErrorState
          title="Automation API unavailable"
          description={failure}
          action={
            <button type="button" className="btn btn-secondary" onClick={() => void load()}>
              Retry
            </button>
          }
        />
      ) : (
        <DataTable
          caption="Automation rules table"
          rows={rows}
          columns={columns}
          rowId="id"
          totalRows={total}
          pageIndex={list.pageIndex}
          pageSize={list.pageSize}
          loading={loading && rows.length === 0}
          onPageChange={list.setPage}
          onPageSizeChange={list.setPageSize}
          rowActions={actions}
          emptyReason={reason}
          emptyTitle={
            reason === 'no_records'
              ? 'No automation rules yet'
              : reason === 'no_search_match'
                ? 'No automations match your search'
                : 'No automations match the current filters'
          }
          {...(reason === 'no_records' ? { emptyDescription: 'Create a draft rule to define triggers, conditions, and actions.' } : {})}
          emptyAction={
            reason === 'no_records' && permissions.can('automations.create') ? (
              <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
                Create first rule
              </button>
            ) : null
          }
        />
      )}
      {creating ? <CreateAutomationDialog onClose={() => setCreating(false)} onCreate={create} /> : null}
      {dryRun ? (
        <DryRunDialog
          name={dryRun.rule.name}
          {...(dryRun.result ? { result: dryRun.result } : {})}
          {...(dryRun.error ? { error: dryRun.error } : {})}
          onClose={() => setDryRun(undefined)}
        />
      ) : null}
      {history ? (
        <HistoryDialog
          name={history.rule.name}
          loading={history.loading}
          items={history.items}
          {...(history.error ? { error: history.error } : {})}
          onClose={() => setHistory(undefined)}
        />
      ) : null}
      <ConfirmDialog
        open={deleting !== undefined}
        title="Delete automation"
        description={`Delete "${deleting?.name ?? ''}"? Enabled automations must be disabled before deletion.`}
        confirmLabel="Delete rule"
        cancelLabel="Keep rule"
        destructive
        onCancel={() => setDeleting(undefined)}
        onConfirm={confirmDelete}
      />
    </PageLayout>
  );
}
