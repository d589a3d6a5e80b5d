import { useNavigate } from 'react-router';
import { useAppStore } from '../../../core/store/appStore';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import { platformService } from '../api';
import { RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import type { PlatformWorkspace } from '../model';
import { formatDate, spaced } from '../rules';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';

export function subscriptionTone(status: string): 'success' | 'warning' | 'error' | 'neutral' {
  if (status === 'active' || status === 'grace') return 'success';
  if (status === 'read_only' || status === 'past_due') return 'warning';
  if (status === 'cancelled') return 'error';
  return 'neutral';
}

const columns: readonly DataTableColumn<PlatformWorkspace>[] = [
  {
    id: 'workspace',
    header: 'Workspace',
    cell: (w) => (
      <div className="platform-cell-stack">
        <strong>{w.name}</strong>
        <span>{w.slug}</span>
      </div>
    ),
  },
  { id: 'access', header: 'Access', cell: (w) => (w.isActive ? <Tone tone="success">Active</Tone> : <Tone tone="neutral">Suspended</Tone>) },
  {
    id: 'subscription',
    header: 'Subscription',
    cell: (w) => <Tone tone={subscriptionTone(w.subscriptionStatus)}>{w.subscriptionStatus ? spaced(w.subscriptionStatus) : 'Not configured'}</Tone>,
  },
  { id: 'members', header: 'Members', cell: (w) => w.memberCount },
  { id: 'created', header: 'Created', cell: (w) => formatDate(w.createdAt) },
];

const DEFAULTS = { success: 'Platform control updated and audited.', failure: 'The platform action failed.' };

/** The row actions' dialogs, as the table lists them. */
export function workspaceActions(w: PlatformWorkspace, startSupport: (reason: string, token: string) => Promise<void>, leave: () => void): Record<'support' | 'activate' | 'suspend' | 'subscriptionActive' | 'readOnly', GuardedAction> {
  const update = (change: Parameters<typeof platformService.updateWorkspace>[1]) => (reason: string) => platformService.updateWorkspace(w.id, change, reason);
  return {
    support: {
      title: 'Start read-only support session',
      description: `Observe ${w.name} as its highest-privilege eligible member. The session is read-only, expires automatically, and every request is audited.`,
      confirmLabel: 'Continue to identity check',
      identity: {
        title: 'Confirm read-only support access',
        description:
          'Re-verify your password and authentication code to observe this workspace. No tenant writes are permitted, the session expires automatically, and the session is audited.',
      },
      run: (reason, token) => startSupport(reason, token ?? ''),
      success: 'Read-only support session started.',
      after: leave,
    },
    activate: {
      title: 'Activate workspace',
      description: `Restore access for ${w.name}. Existing members will be able to authenticate again.`,
      confirmLabel: 'Apply change',
      run: update({ is_active: true }),
    },
    suspend: {
      title: 'Suspend workspace',
      description: `Suspend ${w.name}. Existing access tokens and future authentication will be rejected.`,
      confirmLabel: 'Apply change',
      destructive: true,
      run: update({ is_active: false }),
    },
    subscriptionActive: {
      title: 'Restore subscription access',
      description: `Set ${w.name} to active billing access.`,
      confirmLabel: 'Apply change',
      run: update({ subscription_status: 'active' }),
    },
    readOnly: {
      title: 'Set workspace read-only',
      description: `Block writes for ${w.name} while retaining customer data access.`,
      confirmLabel: 'Apply change',
      destructive: true,
      run: update({ subscription_status: 'read_only' }),
    },
  };
}

export function WorkspacesSection() {
  const list = useListState();
  const navigate = useNavigate();
  const startSupportImpersonation = useAppStore((s) => s.startSupportImpersonation);
  const guarded = useGuardedAction(list.reload, DEFAULTS);
  const { data, error, loading } = useLoad(list.key, () => platformService.listWorkspaces(list.params));

  const actionsFor = (w: PlatformWorkspace) =>
    workspaceActions(
      w,
      async (reason, token) => {
        await startSupportImpersonation({ organizationId: w.id, reason, stepUpToken: token });
      },
      () => navigate('/app/dashboard', { replace: true }),
    );
  const rowActions: RowAction<PlatformWorkspace>[] = [
    { label: 'Start read-only support session', disabled: (w) => !w.isActive, onAction: (w) => guarded.open(actionsFor(w).support) },
    { label: 'View diagnostics', onAction: (w) => navigate(`/platform-admin/workspaces/${encodeURIComponent(w.id)}`) },
    { label: 'Activate workspace', disabled: (w) => w.isActive, onAction: (w) => guarded.open(actionsFor(w).activate) },
    { label: 'Suspend workspace', destructive: true, disabled: (w) => !w.isActive, onAction: (w) => guarded.open(actionsFor(w).suspend) },
    { label: 'Set subscription active', disabled: (w) => w.subscriptionStatus === 'active', onAction: (w) => guarded.open(actionsFor(w).subscriptionActive) },
    { label: 'Set read-only', destructive: true, disabled: (w) => w.subscriptionStatus === 'read_only', onAction: (w) => guarded.open(actionsFor(w).readOnly) },
  ];

  return (
    <div className="platform-section">
      <SectionHead
        title="Workspaces"
        description="Manage tenant access and subscription standing across Quorvia."
        actions={<RefreshButton loading={loading} onRefresh={list.reload} />}
      />
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace name or URL..." aria-label="Search workspace name or URL" />
      </div>
      <DataTable
        rows={data?.items ?? []}
        columns={columns}
        totalRows={data?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia platform workspaces"
        emptyReason={list.search.trim() ? 'no_search_match' : 'no_records'}
        emptyTitle="No workspaces found"
        emptyDescription="Try another search or wait for the first workspace registration."
      />
      <GuardedActionDialogs state={guarded} />
    </div>
  );
}
