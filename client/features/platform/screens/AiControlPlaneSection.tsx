import '../controls.css';
import { useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import { KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { LiveUsageDialog } from '../components/LiveUsageDialog';
import { formatDateTime, spaced } from '../rules';
import { safetyService, type AiConfig, type AiExecution, type AiGovernance } from '../safety';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useLoad } from '../useLoad';

const DEFAULTS = { success: 'AI Copilot action completed and audited.', failure: 'The action failed.' };
const AI_STATUSES = ['not_configured', 'configured', 'disabled', 'error'];
const DRAFT_STATUSES = ['pending', 'accepted', 'discarded', 'superseded'];
const dateTime = (iso: string | undefined) => (iso ? formatDateTime(iso) : 'N/A');

function workspaceCell(r: { workspaceName: string; workspaceSlug: string }) {
  return (
    <div className="platform-cell-stack">
      <strong>{r.workspaceName}</strong>
      <span>{r.workspaceSlug}</span>
    </div>
  );
}

const configColumns: readonly DataTableColumn<AiConfig>[] = [
  { id: 'workspace', header: 'Workspace', cell: workspaceCell },
  {
    id: 'provider',
    header: 'Provider',
    cell: (c) => (
      <div className="platform-cell-stack">
        <strong>{c.providerType}</strong>
        <span>{c.modelName ?? 'No model set'}</span>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (c) => <Tone tone={c.status === 'error' ? 'error' : c.status === 'configured' ? 'success' : 'neutral'}>{spaced(c.status)}</Tone> },
  { id: 'enabled', header: 'Enabled', cell: (c) => (c.enabled ? <Tone tone="success">Enabled</Tone> : <Tone tone="neutral">Disabled</Tone>) },
  { id: 'pii', header: 'PII redaction / retention', cell: (c) => `${c.piiRedactionEnabled ? 'Redaction on' : 'Redaction off'} · ${c.retentionDays ?? 0}d` },
  {
    id: 'error',
    header: 'Last error',
    cell: (c) => (c.lastErrorCode ? `${c.lastErrorCode}: ${c.lastErrorSummary ?? 'No detail'}` : 'None'),
  },
  { id: 'checked', header: 'Last checked', cell: (c) => dateTime(c.lastCheckedAt) },
];

const executionColumns: readonly DataTableColumn<AiExecution & { rowKey: string }>[] = [
  { id: 'workspace', header: 'Workspace', cell: workspaceCell },
  {
    id: 'status',
    header: 'Status',
    cell: (e) => <Tone tone={e.status === 'accepted' ? 'success' : e.status === 'discarded' ? 'error' : e.status === 'superseded' ? 'neutral' : 'warning'}>{e.status}</Tone>,
  },
  { id: 'source', header: 'Source', cell: (e) => e.source },
  { id: 'model', header: 'Model / tokens', cell: (e) => `${e.modelUsed ?? 'N/A'} · ${e.inputTokens} in / ${e.outputTokens} out` },
  { id: 'resolved', header: 'Resolved', cell: (e) => dateTime(e.resolvedAt) },
  { id: 'generated', header: 'Generated', cell: (e) => dateTime(e.createdAt) },
];

export function governanceAction(g: AiGovernance): GuardedAction {
  if (!g.enabled) {
    return {
      title: 'Enable AI generation platform-wide',
      description: 'Restore AI Copilot chat and reply-draft generation for every workspace.',
      impact: ['Restores AI generation for every workspace, including any created while disabled.'],
      confirmLabel: 'Enable',
      run: (reason) => safetyService.setAiGeneration(true, reason),
    };
  }
  return {
    title: 'Disable AI generation platform-wide',
    description: 'Stop AI Copilot chat and reply-draft generation for every workspace immediately.',
    impact: [
      'Every workspace\'s Copilot chat and "Suggest reply" immediately start returning a safe unavailable error.',
      "Does not touch any workspace's own AiProviderConfig -- purely a temporary platform-wide pause.",
    ],
    confirmLabel: 'Disable',
    destructive: true,
    run: (reason) => safetyService.setAiGeneration(false, reason),
  };
}

export function workspaceAiAction(c: AiConfig, enable: boolean): GuardedAction {
  if (enable) {
    return {
      title: 'Enable AI Copilot',
      description: `Restore AI Copilot access for ${c.workspaceName} (${c.workspaceSlug}).`,
      impact: ["Restores this workspace's ability to generate AI drafts and use Copilot chat."],
      confirmLabel: 'Enable',
      run: (reason) => safetyService.setWorkspaceAi(c.workspaceId, true, reason),
    };
  }
  return {
    title: 'Disable AI Copilot',
    description: `Disable AI Copilot for ${c.workspaceName} (${c.workspaceSlug}).`,
    impact: ["Stops this workspace's agents from generating new AI draft replies or using Copilot chat.", 'Does not delete any stored configuration, drafts, or history -- can be re-enabled at any time.'],
    confirmLabel: 'Disable',
    destructive: true,
    run: (reason) => safetyService.setWorkspaceAi(c.workspaceId, false, reason),
  };
}

function Governance({ reloads, open }: { reloads: number; open: (a: GuardedAction) => void }) {
  const { data, loading } = useLoad(`gov|${reloads}`, async () => {
    try {
      return await safetyService.getAiGovernance();
    } catch {
      return { configured: false, enabled: true } satisfies AiGovernance;
    }
  });
  const g = data ?? { configured: false, enabled: true };
  return (
    <Panel
      title="Platform-wide AI generation"
      description="A single emergency switch that stops AI Copilot chat and reply-draft generation across every workspace, including one created after the switch is flipped. Distinct from the per-workspace Disable/Enable actions below."
    >
      <div className="platform-switch-row">
        <div className="platform-cell-stack">
          <strong>AI generation</strong>
          <span>{g.configured && g.updatedAt ? `Last changed ${formatDateTime(g.updatedAt)}` : 'Never configured -- enabled everywhere by default.'}</span>
        </div>
        {loading ? <Tone tone="neutral">Loading...</Tone> : g.enabled ? <Tone tone="success">Enabled</Tone> : <Tone tone="warning">Disabled platform-wide</Tone>}
        <button type="button" className={`btn btn-sm ${g.enabled ? 'btn-danger' : 'btn-secondary'}`} disabled={loading} onClick={() => open(governanceAction(g))}>
          {g.enabled ? 'Disable' : 'Enable'}
        </button>
      </div>
    </Panel>
  );
}

function Configurations({ reloads, open, onUsage }: { reloads: number; open: (a: GuardedAction) => void; onUsage: (c: AiConfig) => void }) {
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  const [pageIndex, setPageIndex] = useState(0);
  const [pageSize, setPageSize] = useState(20);
  const q = { status, search, limit: pageSize, offset: pageIndex * pageSize };
  const { data, error, loading } = useLoad(
    JSON.stringify({ ...q, reloads }),
    async () => {
      const [summary, usage, list] = await Promise.all([safetyService.getAiSummary(), safetyService.getAiUsageSummary(), safetyService.listAiConfigs(q)]);
      return { summary, usage, list };
    },
    'Unable to load AI configurations.',
  );
  const rowActions: RowAction<AiConfig>[] = [
    { label: 'View live usage', disabled: (c) => !c.enabled, onAction: onUsage },
    { label: 'Disable AI Copilot', destructive: true, disabled: (c) => !c.enabled, onAction: (c) => open(workspaceAiAction(c, false)) },
    { label: 'Enable AI Copilot', disabled: (c) => c.enabled, onAction: (c) => open(workspaceAiAction(c, true)) },
  ];
  const s = data?.summary;
  const u = data?.usage;
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Configured workspaces" value={s?.totalConfigs} change={`${s?.enabledCount ?? 0} enabled`} />
        <KpiTile label="Errors" value={s?.errorCount} change="Configurations with a stored gateway error" trend={(s?.errorCount ?? 0) > 0 ? 'down' : undefined} />
        <KpiTile label="Not configured" value={s?.byStatus.not_configured ?? 0} change="Opened Copilot, never connected" />
      </div>
      <Panel
        title="Draft-based usage (lower bound)"
        description="Counted from persisted AI-generated reply drafts only. Ad-hoc Copilot chat sessions are never persisted, so this is a lower bound on real usage, not a complete total."
      >
        <div className="platform-kpis">
          <KpiTile label="Total drafts" value={u?.totalDrafts} />
          <KpiTile label="Workspaces with drafts" value={u?.workspacesWithDrafts} />
          <KpiTile label="Input tokens" value={u?.totalInputTokens} />
          <KpiTile label="Output tokens" value={u?.totalOutputTokens} />
        </div>
      </Panel>
      <div className="platform-toolbar">
        <SearchField
          value={search}
          onChange={(v) => {
            setSearch(v);
            setPageIndex(0);
          }}
          placeholder="Search workspace name or URL..."
          aria-label="Search workspace name or URL"
        />
        <select
          className="input"
          aria-label="Filter by AI provider status"
          value={status}
          onChange={(e) => {
            setStatus(e.target.value);
            setPageIndex(0);
          }}
        >
          <option value="">All statuses</option>
          {AI_STATUSES.map((v) => (
            <option key={v} value={v}>
              {spaced(v)}
            </option>
          ))}
        </select>
      </div>
      <DataTable
        rows={data?.list.items ?? []}
        columns={configColumns}
        totalRows={data?.list.total ?? 0}
        pageIndex={pageIndex}
        pageSize={pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onPageChange={setPageIndex}
        onPageSizeChange={(n) => {
          setPageSize(n);
          setPageIndex(0);
        }}
        rowId="workspaceId"
        rowActions={rowActions}
        caption="Quorvia platform AI provider configurations"
        emptyReason={search.trim() || status ? 'no_filter_match' : 'no_records'}
        emptyTitle="No AI configurations found"
        emptyDescription="No workspace has opened AI Copilot yet, or try another search or status filter."
      />
    </>
  );
}

function ExecutionLog({ reloads }: { reloads: number }) {
  const [status, setStatus] = useState('');
  const [source, setSource] = useState('');
  const [pageIndex, setPageIndex] = useState(0);
  const [pageSize, setPageSize] = useState(20);
  const q = { status, source, limit: pageSize, offset: pageIndex * pageSize };
  const { data, error, loading } = useLoad(JSON.stringify({ ...q, reloads }), () => safetyService.listAiExecutions(q), 'Unable to load AI executions.');
  const rows = (data?.items ?? []).map((e, i) => ({ ...e, rowKey: `${pageIndex}-${i}` }));
  const select = (label: string, value: string, set: (v: string) => void, all: string, options: string[]) => (
    <select
      className="input"
      aria-label={label}
      value={value}
      onChange={(e) => {
        set(e.target.value);
        setPageIndex(0);
      }}
    >
      <option value="">{all}</option>
      {options.map((v) => (
        <option key={v} value={v}>
          {v}
        </option>
      ))}
    </select>
  );
  return (
    <>
      <div className="platform-toolbar">
        {select('Filter by draft status', status, setStatus, 'All statuses', DRAFT_STATUSES)}
        {select('Filter by draft source', source, setSource, 'All sources', ['copilot', 'automation'])}
      </div>
      <DataTable
        rows={rows}
        columns={executionColumns}
        totalRows={data?.total ?? 0}
        pageIndex={pageIndex}
        pageSize={pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onPageChange={setPageIndex}
        onPageSizeChange={(n) => {
          setPageSize(n);
          setPageIndex(0);
        }}
        rowId="rowKey"
        caption="Quorvia platform AI execution log"
        emptyReason={status || source ? 'no_filter_match' : 'no_records'}
        emptyTitle="No AI executions found"
        emptyDescription="No workspace has generated an AI draft yet, or try another status or source filter."
      />
    </>
  );
}

export function AiControlPlaneSection() {
  const [reloads, setReloads] = useState(0);
  const [view, setView] = useState<'configs' | 'log'>('configs');
  const [usageFor, setUsageFor] = useState<AiConfig>();
  const reload = () => setReloads((n) => n + 1);
  const guarded = useGuardedAction(reload, DEFAULTS);
  return (
    <div className="platform-section">
      <SectionHead
        title="AI Control Plane"
        description="Cross-tenant visibility into every workspace's AI provider configuration and its individual draft-generation executions."
        actions={<RefreshButton loading={false} onRefresh={reload} />}
      />
      <Governance reloads={reloads} open={guarded.open} />
      <div className="platform-view-switch" role="group" aria-label="Select AI Control Plane view">
        <button type="button" className="btn btn-secondary btn-sm" aria-pressed={view === 'configs'} onClick={() => setView('configs')}>
          Configurations
        </button>
        <button type="button" className="btn btn-secondary btn-sm" aria-pressed={view === 'log'} onClick={() => setView('log')}>
          Execution Log
        </button>
      </div>
      {view === 'configs' ? <Configurations reloads={reloads} open={guarded.open} onUsage={setUsageFor} /> : <ExecutionLog reloads={reloads} />}
      <LiveUsageDialog config={usageFor} onClose={() => setUsageFor(undefined)} />
      <GuardedActionDialogs state={guarded} />
    </div>
  );
}
