import '../controls.css';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { toast } from 'sonner';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import { RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { CreateFlagDialog } from '../components/CreateFlagDialog';
import { FlagDrawer } from '../components/FlagDrawer';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { archiveAction, globalSwitchAction } from '../flagActions';
import { flagService, type FeatureFlag } from '../flags';
import { failureMessage } from '../rules';
import { useGuardedAction } from '../useGuardedAction';
import { useLoad } from '../useLoad';

const DEFAULTS = { success: 'Feature flag updated.', failure: 'The action failed.' };

const columns: readonly DataTableColumn<FeatureFlag>[] = [
  {
    id: 'name',
    header: 'Name',
    cell: (f) => (
      <div className="platform-cell-stack">
        <strong>{f.name}</strong>
        <span>{f.key}</span>
      </div>
    ),
  },
  { id: 'classification', header: 'Classification', cell: (f) => (f.classification === 'operational' ? <Tone tone="warning">Operational</Tone> : <Tone tone="info">Normal</Tone>) },
  {
    id: 'state',
    header: 'State',
    cell: (f) => (f.status === 'archived' ? <Tone tone="neutral">Archived</Tone> : f.enabled ? <Tone tone="success">ON</Tone> : <Tone tone="neutral">OFF</Tone>),
  },
  { id: 'rollout', header: 'Rollout', cell: (f) => `${f.rolloutPercentage}%` },
  { id: 'overrides', header: 'Overrides', cell: (f) => f.targetCount },
];

export function filterFlags(flags: readonly FeatureFlag[], search: string): FeatureFlag[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...flags];
  return flags.filter((f) => f.name.toLowerCase().includes(q) || f.key.toLowerCase().includes(q));
}

function useDrawer(reloadList: () => void) {
  const [flag, setFlag] = useState<FeatureFlag>();
  const fetchFlag = async (id: string) => {
    try {
      setFlag(await flagService.getFeatureFlag(id));
    } catch (failure) {
      toast.error(failureMessage(failure, 'Could not load this flag.'));
    }
  };
  return {
    flag,
    open: (f: FeatureFlag) => void fetchFlag(f.id),
    close: () => setFlag(undefined),
    afterChange: () => {
      if (flag) void fetchFlag(flag.id);
      reloadList();
    },
  };
}

export function FeatureFlagsSection() {
  const [reloads, setReloads] = useState(0);
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [pageIndex, setPageIndex] = useState(0);
  const reload = () => setReloads((n) => n + 1);
  const drawer = useDrawer(reload);
  const listActions = useGuardedAction(reload, DEFAULTS);
  const drawerActions = useGuardedAction(drawer.afterChange, DEFAULTS);
  const { data, error, loading } = useLoad(`flags|${reloads}`, flagService.listFeatureFlags, 'Unable to load feature flags.');
  const rows = filterFlags(data ?? [], search);

  const rowActions: RowAction<FeatureFlag>[] = [
    { label: 'Open', onAction: drawer.open },
    { label: 'Enable globally', disabled: (f) => f.enabled || f.status === 'archived', onAction: (f) => listActions.open(globalSwitchAction(f, 'list')) },
    { label: 'Disable globally', destructive: true, disabled: (f) => !f.enabled || f.status === 'archived', onAction: (f) => listActions.open(globalSwitchAction(f, 'list')) },
    { label: 'Archive', destructive: true, disabled: (f) => f.status === 'archived', onAction: (f) => listActions.open(archiveAction(f, 'list')) },
    { label: 'Restore', disabled: (f) => f.status !== 'archived', onAction: (f) => listActions.open(archiveAction(f, 'list')) },
  ];

  return (
    <div className="platform-section">
      <SectionHead
        title="Feature flags"
        description="Server-authoritative rollout control: explicit user/workspace/platform-role overrides, deterministic percentage rollout, and a global default. Frontend hiding is UX only -- backend call sites independently re-evaluate the same flag."
        actions={
          <>
            <button type="button" className="btn btn-primary btn-sm" onClick={() => setCreating(true)}>
              <Plus size={14} aria-hidden="true" />
              Create flag
            </button>
            <RefreshButton loading={loading} onRefresh={reload} />
          </>
        }
      />
      <div className="platform-toolbar">
        <SearchField
          value={search}
          onChange={(text) => {
            setSearch(text);
            setPageIndex(0);
          }}
          placeholder="Search by name or key..."
          aria-label="Search by name or key"
        />
      </div>
      <DataTable
        rows={rows}
        columns={columns}
        totalRows={rows.length}
        pageIndex={pageIndex}
        pageSize={Math.max(rows.length, 1)}
        loading={loading && !data}
        error={error ? { message: error } : null}
        onRetry={reload}
        onPageChange={setPageIndex}
        onPageSizeChange={() => setPageIndex(0)}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia feature flags"
        emptyReason={search.trim() ? 'no_search_match' : 'no_records'}
        emptyTitle="No feature flags yet"
        emptyDescription="Create one to start controlling rollout server-side."
      />
      <CreateFlagDialog open={creating} onClose={() => setCreating(false)} onCreated={reload} />
      <FlagDrawer flag={drawer.flag} onClose={drawer.close} open={drawerActions.open} refetch={drawer.afterChange} />
      <GuardedActionDialogs state={listActions} />
      <GuardedActionDialogs state={drawerActions} />
    </div>
  );
}
