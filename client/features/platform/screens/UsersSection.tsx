import { useState } from 'react';
import { toast } from 'sonner';
import { useAppStore } from '../../../core/store/appStore';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import { platformService } from '../api';
import { RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { IdentityCheckDialog } from '../components/IdentityCheckDialog';
import { PlatformRoleDialog } from '../components/PlatformRoleDialog';
import type { GlobalUser } from '../model';
import { failureMessage, formatDate } from '../rules';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';

const DEFAULTS = { success: 'Platform control updated and audited.', failure: 'The platform action failed.' };

export function platformRoleBadge(u: Pick<GlobalUser, 'platformRoleName' | 'isSuperuser'>) {
  if (u.platformRoleName) return <Tone tone="success">{u.platformRoleName}</Tone>;
  if (u.isSuperuser) return <Tone tone="warning">Legacy full access</Tone>;
  return <Tone tone="neutral">No platform access</Tone>;
}

const columns: readonly DataTableColumn<GlobalUser>[] = [
  {
    id: 'user',
    header: 'User',
    cell: (u) => (
      <div className="platform-cell-stack">
        <strong>{u.displayName}</strong>
        <span>{u.email}</span>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (u) => (u.isActive ? <Tone tone="success">Active</Tone> : <Tone tone="neutral">Deactivated</Tone>) },
  { id: 'role', header: 'Platform role', cell: platformRoleBadge },
  {
    id: 'workspaces',
    header: 'Workspaces',
    cell: (u) =>
      u.workspaceSlugs.length === 0 ? (
        'None'
      ) : (
        <span className="platform-chips">
          {u.workspaceSlugs.map((slug) => (
            <span key={slug} className="platform-chip">
              {slug}
            </span>
          ))}
        </span>
      ),
  },
  { id: 'joined', header: 'Joined', cell: (u) => formatDate(u.createdAt) },
];

export function userActions(u: GlobalUser): Record<'reactivate' | 'deactivate' | 'grant' | 'revoke' | 'sessions', GuardedAction> {
  const name = u.displayName;
  const update = (change: Parameters<typeof platformService.updateUser>[1]) => (reason: string) => platformService.updateUser(u.id, change, reason);
  return {
    reactivate: { title: 'Reactivate user', description: `Restore sign-in access for ${name}.`, confirmLabel: 'Reactivate', run: update({ is_active: true }) },
    deactivate: {
      title: 'Deactivate user',
      description: `Revoke refresh sessions and block ${name} from Quorvia.`,
      confirmLabel: 'Deactivate',
      destructive: true,
      run: update({ is_active: false }),
    },
    grant: {
      title: 'Grant platform administrator access',
      description: `${name} will gain cross-workspace control over Quorvia. Prefer "Manage platform role" for a specific, auditable role.`,
      confirmLabel: 'Grant access',
      run: update({ is_superuser: true }),
    },
    revoke: {
      title: 'Revoke platform administrator access',
      description: `${name} will retain workspace membership but lose cross-workspace controls.`,
      confirmLabel: 'Revoke access',
      destructive: true,
      run: update({ is_superuser: false }),
    },
    sessions: {
      title: 'Revoke all sessions',
      description: `Sign ${name} out of every active session immediately.`,
      impact: ['Immediately invalidates every active refresh session for this user.', 'The user is signed out and must sign in again.', 'Does not disable the account.'],
      confirmLabel: 'Revoke sessions',
      destructive: true,
      run: (reason) => platformService.revokeUserSessions(u.id, reason),
      success: (n) => `${String(n)} session(s) revoked.`,
    },
  };
}

type RoleStage = { user: GlobalUser; step: 'role' } | { user: GlobalUser; step: 'identity'; roleType: string | null; reason: string };

function useRoleChange(reload: () => void) {
  const [stage, setStage] = useState<RoleStage>();
  const backToRole = () => setStage((s) => (s ? { user: s.user, step: 'role' } : s));
  const withToken = async (token: string) => {
    if (stage?.step !== 'identity') return;
    try {
      await platformService.assignPlatformRole(stage.user.id, stage.roleType, stage.reason, token);
      toast.success('Platform role updated and audited.');
      setStage(undefined);
      reload();
    } catch (failure) {
      toast.error(failureMessage(failure, 'The role change failed.'));
      backToRole();
    }
  };
  return {
    stage,
    open: (user: GlobalUser) => setStage({ user, step: 'role' }),
    close: () => setStage(undefined),
    save: (roleType: string | null, reason: string) => setStage((s) => (s ? { user: s.user, step: 'identity', roleType, reason } : s)),
    backToRole,
    withToken,
  };
}

export function UsersSection() {
  const list = useListState();
  const selfId = useAppStore((s) => s.session?.user.id);
  const guarded = useGuardedAction(list.reload, DEFAULTS);
  const roleChange = useRoleChange(list.reload);
  const { data, error, loading } = useLoad(list.key, () => platformService.listUsers(list.params));
  const roles = useLoad('roles', platformService.listPlatformRoles).data ?? [];

  const rowActions: RowAction<GlobalUser>[] = [
    { label: 'Reactivate user', disabled: (u) => u.isActive, onAction: (u) => guarded.open(userActions(u).reactivate) },
    { label: 'Deactivate user', destructive: true, disabled: (u) => !u.isActive || u.id === selfId, onAction: (u) => guarded.open(userActions(u).deactivate) },
    { label: 'Manage platform role', onAction: roleChange.open },
    { label: 'Grant platform admin (legacy)', disabled: (u) => u.isSuperuser, onAction: (u) => guarded.open(userActions(u).grant) },
    { label: 'Revoke platform admin (legacy)', destructive: true, disabled: (u) => !u.isSuperuser || u.id === selfId, onAction: (u) => guarded.open(userActions(u).revoke) },
    { label: 'Revoke all sessions', destructive: true, onAction: (u) => guarded.open(userActions(u).sessions) },
  ];
  const stage = roleChange.stage;

  return (
    <div className="platform-section">
      <SectionHead title="Global users" description="Control account access and platform administrator designation." actions={<RefreshButton loading={loading} onRefresh={list.reload} />} />
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search name or email..." aria-label="Search name or email" />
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
        caption="Quorvia global users"
        emptyReason={list.search.trim() ? 'no_search_match' : 'no_records'}
        emptyTitle="No users found"
        emptyDescription="Try another name or email address."
      />
      <GuardedActionDialogs state={guarded} />
      <PlatformRoleDialog
        open={stage?.step === 'role'}
        userName={stage?.user.displayName ?? ''}
        currentRole={stage?.user.platformRoleType}
        roles={roles}
        busy={false}
        onCancel={roleChange.close}
        onSave={roleChange.save}
      />
      <IdentityCheckDialog
        open={stage?.step === 'identity'}
        title="Confirm your identity"
        description="Platform role changes require re-verifying your password and authentication code."
        onCancel={roleChange.backToRole}
        onToken={roleChange.withToken}
        verify={platformService.createStepUp}
      />
    </div>
  );
}
