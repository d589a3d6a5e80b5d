import { useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import { platformService } from '../api';
import { AttentionList, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import { SessionsDialog } from '../components/SessionsDialog';
import type { Administrator } from '../model';
import { formatDateTime, MANDATORY_MFA_ROLES, readableAction } from '../rules';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';
import { SecurityTiles } from './SecurityTiles';

const DEFAULTS = { success: 'Platform control updated and audited.', failure: 'The action failed.' };
const IDENTITY = { title: 'Confirm your identity', description: 'This action requires re-verifying your password and authentication code.' };

export function mfaBadge(a: Pick<Administrator, 'mfaEnabled' | 'platformRoleType'>) {
  if (a.mfaEnabled) return <Tone tone="success">Enabled</Tone>;
  if (a.platformRoleType && MANDATORY_MFA_ROLES.includes(a.platformRoleType)) return <Tone tone="error">Required, not enabled</Tone>;
  return <Tone tone="neutral">Not enabled</Tone>;
}

function roleBadge(a: Administrator) {
  if (a.isLegacyAdmin) return <Tone tone="warning">Legacy full access</Tone>;
  if (a.platformRoleName) return <Tone tone="info">{a.platformRoleName}</Tone>;
  return <Tone tone="neutral">No platform access</Tone>;
}

export const revokeAllAdministratorSessions: GuardedAction = {
  title: 'Revoke all platform administrator sessions',
  description: 'Sign every platform administrator out of every active session immediately, including your own.',
  destructive: true,
  confirmLabel: 'Revoke all sessions',
  impact: [
    'Immediately invalidates every active refresh session for every platform administrator.',
    'This includes your own current session; you will need to sign in again.',
    'Does not disable any account or automation.',
  ],
  identity: IDENTITY,
  run: (reason, token) => platformService.revokeAllAdministratorSessions(reason, token ?? ''),
  success: (n) => `${String(n)} session(s) revoked.`,
};

export function resetMfaAction(a: Administrator): GuardedAction {
  return {
    title: 'Reset two-factor authentication',
    description: `Destroy ${a.displayName}'s authenticator enrollment and recovery codes. They will be required to set up two-factor authentication again the next time mandatory MFA applies to their login.`,
    destructive: true,
    confirmLabel: 'Reset MFA',
    impact: [
      'Immediately invalidates the current authenticator secret and every recovery code.',
      'Does not sign the administrator out of active sessions.',
      'Forces fresh enrollment on their next mandatory-MFA login.',
    ],
    identity: IDENTITY,
    run: (reason, token) => platformService.resetAdministratorMfa(a.id, reason, token ?? ''),
    success: `Two-factor authentication reset for ${a.displayName}.`,
  };
}

function loadSecurity(params: { search: string; limit: number; offset: number }) {
  return Promise.all([platformService.getSecurityOverview(), platformService.listSecurityAdministrators(params)]);
}

export function SecuritySection() {
  const list = useListState();
  const guarded = useGuardedAction(list.reload, DEFAULTS);
  const [sessionsOf, setSessionsOf] = useState<Administrator>();
  const { data, error, loading } = useLoad(list.key, () => loadSecurity(list.params), 'Unable to load Security Center data.');
  const [overview, admins] = data ?? [];

  const columns: DataTableColumn<Administrator>[] = [
    {
      id: 'admin',
      header: 'Administrator',
      cell: (a) => (
        <div className="platform-cell-stack">
          <strong>{a.displayName}</strong>
          <span>{a.email}</span>
        </div>
      ),
    },
    { id: 'role', header: 'Platform role', cell: roleBadge },
    { id: 'tenant', header: 'Tenant role(s)', cell: (a) => (a.tenantRoles.length ? a.tenantRoles.join(', ') : 'None') },
    { id: 'status', header: 'Status', cell: (a) => (a.isActive ? <Tone tone="success">Active</Tone> : <Tone tone="neutral">Inactive</Tone>) },
    { id: 'mfa', header: 'Two-factor authentication', cell: mfaBadge },
    {
      id: 'sessions',
      header: 'Active sessions',
      cell: (a) => (
        <button type="button" className="btn-link" aria-label={`${a.activeSessionCount} active sessions for ${a.displayName}`} onClick={() => setSessionsOf(a)}>
          {a.activeSessionCount}
        </button>
      ),
    },
    { id: 'last', header: 'Last session', cell: (a) => formatDateTime(a.lastSessionAt) },
    { id: 'assigned', header: 'Role assigned', cell: (a) => formatDateTime(a.roleAssignedAt) },
  ];
  const rowActions: RowAction<Administrator>[] = [
    { label: 'View sessions', onAction: setSessionsOf },
    { label: 'Reset MFA', destructive: true, disabled: (a) => !a.mfaEnabled, onAction: (a) => guarded.open(resetMfaAction(a)) },
  ];

  return (
    <div className="platform-section">
      <SectionHead
        title="Security Center"
        description="Visibility into platform administrators, privileged activity, and access hygiene."
        actions={
          <>
            <button type="button" className="btn btn-danger btn-sm" onClick={() => guarded.open(revokeAllAdministratorSessions)}>
              Revoke all administrator sessions
            </button>
            <RefreshButton loading={loading} onRefresh={list.reload} />
          </>
        }
      />
      <AttentionList items={overview?.attention ?? []} description="Access-hygiene items that need a platform administrator's review right now." />
      <SecurityTiles overview={overview} />
      <Panel title="Recent privileged activity" description="The last 10 platform-administration actions across every workspace.">
        {overview && overview.recentActivity.length === 0 ? <p className="platform-hint">No privileged activity recorded yet.</p> : null}
        <ul className="platform-rows">
          {(overview?.recentActivity ?? []).map((a) => (
            <li key={a.id}>
              <strong>{readableAction(a.action)}</strong>
              <span>{`${a.actorDisplayName} on ${a.entityLabel || a.workspaceSlug}`}</span>
              <span>{formatDateTime(a.createdAt)}</span>
            </li>
          ))}
        </ul>
      </Panel>
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search administrator name or email..." aria-label="Search administrator name or email" />
      </div>
      <DataTable
        rows={admins?.items ?? []}
        columns={columns}
        totalRows={admins?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia platform administrators"
        emptyReason={list.search.trim() ? 'no_filter_match' : 'no_records'}
        emptyTitle="No administrators found"
        emptyDescription="Try another search."
      />
      <GuardedActionDialogs state={guarded} />
      <SessionsDialog
        admin={sessionsOf}
        onClose={() => {
          setSessionsOf(undefined);
          list.reload();
        }}
      />
    </div>
  );
}
