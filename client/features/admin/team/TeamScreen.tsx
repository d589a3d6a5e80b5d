import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { PermissionState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { registerAdminSlices } from '../store';
import { InviteDialog } from './InviteDialog';
import { TransferDialog } from './TransferDialog';
import { memberStatusBadge } from './memberStatus';
import type { TeamMember } from './model';
import '../admin.css';

registerAdminSlices();

const joinedText = (iso: string) => {
  const d = new Date(iso);
  return iso && !Number.isNaN(d.getTime()) ? d.toLocaleDateString('en-KE', { day: '2-digit', month: 'short', year: 'numeric' }) : 'N/A';
};

function useTeamQuery() {
  const [params, setParams] = useSearchParams();
  const q = params.get('q') ?? '';
  const status = params.get('status') ?? '';
  const role = params.get('role') ?? '';
  const update = (key: string, value: string) =>
    setParams((p) => {
      const next = new URLSearchParams(p);
      if (value) next.set(key, value);
      else next.delete(key);
      return next;
    }, { replace: true });
  return { q, status, role, update, clear: () => setParams(new URLSearchParams(), { replace: true }) };
}

export function TeamScreen() {
  const permissions = usePermissions();
  if (!permissions.can('team.view')) return <PermissionState permission="team.view" />;
  return <TeamView can={permissions.can} />;
}

function TeamView({ can }: { can: (k: string) => boolean }) {
  const query = useTeamQuery();
  const navigate = useNavigate();
  const members = useAppStore((s) => s.visibleMembers);
  const state = useAppStore((s) => s.teamState);
  const roles = useAppStore((s) => s.roles);
  const invitations = useAppStore((s) => s.invitations);
  const [inviting, setInviting] = useState(false);
  const [suspending, setSuspending] = useState<TeamMember | undefined>();
  const [transferring, setTransferring] = useState<TeamMember | undefined>();
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    const s = useAppStore.getState();
    void s.loadRoles();
    void s.loadInvitations();
  }, []);
  useEffect(() => {
    const s = useAppStore.getState();
    useAppStore.setState({ teamFilters: { ...s.teamFilters, search: query.q, status: query.status || 'all', roleId: query.role || 'all' } });
    void s.loadMembers();
  }, [query.q, query.status, query.role]);

  const pending = invitations.filter((i) => i.status === 'pending').length;
  const roleName = (id: string) => roles.find((r) => r.id === id)?.name ?? id;
  const columns = useMemo<DataTableColumn<TeamMember>[]>(
    () => [
      {
        id: 'member',
        header: 'Member',
        cell: (m) => (
          <span className="admin-member-cell">
            <span className="admin-avatar" aria-hidden="true">{m.avatar}</span>
            <span>
              <Link to={`/app/team/${encodeURIComponent(m.id)}`}>{m.displayName}</Link>
              <br />
              <small>{m.email}</small>
            </span>
          </span>
        ),
      },
      { id: 'role', header: 'Role', cell: (m) => roleName(m.roleId) },
      { id: 'status', header: 'Status', cell: (m) => <StatusBadge {...memberStatusBadge(m.status)} /> },
      { id: 'department', header: 'Department', cell: (m) => m.department || 'N/A' },
      { id: 'conversations', header: 'Conversations', cell: (m) => m.assignedConversationCount },
      { id: 'tickets', header: 'Tickets', cell: (m) => m.assignedTicketCount },
      { id: 'lastActive', header: 'Last active', cell: (m) => <RelativeTime value={m.lastActiveAt} /> },
      { id: 'joined', header: 'Joined', cell: (m) => joinedText(m.joinedAt) },
    ],
    [roles], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const filtered = query.status !== '' || query.role !== '';
  const emptyReason = query.q ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const suspend = async () => {
    if (!suspending) return;
    setBusy(true);
    try {
      await useAppStore.getState().suspendMember(suspending.id);
    } catch (failure) {
      useAppStore.getState().showToast('error', 'Suspension failed', failure instanceof Error ? failure.message : undefined);
    } finally {
      setBusy(false);
      setSuspending(undefined);
    }
  };
  const reactivate = (m: TeamMember) =>
    void useAppStore.getState().reactivateMember(m.id).catch((failure: unknown) => useAppStore.getState().showToast('error', 'Reactivation failed', failure instanceof Error ? failure.message : undefined));

  return (
    <PageLayout variant="table">
      <PageHeader
        title="Team"
        description="Manage team members, roles, and invitations."
        actions={
          <>
            <Link className="btn btn-secondary" to="/app/roles">Manage roles</Link>
            {can('team.invite') ? <button type="button" className="btn btn-primary" onClick={() => setInviting(true)}>Invite member</button> : null}
          </>
        }
      />
      {pending > 0 ? (
        <p className="admin-notice" role="status">
          {pending} {pending === 1 ? 'pending invitation' : 'pending invitations'} awaiting acceptance. <Link to="/app/team/invitations">View all</Link>
        </p>
      ) : null}
      <PageToolbar>
        <SearchField aria-label="Search members" placeholder="Search members…" value={query.q} onChange={(v) => query.update('q', v)} />
        <FilterBar>
          <FilterSelect label="Status" value={query.status} onChange={(v) => query.update('status', v)} options={[{ label: 'Active', value: 'active' }, { label: 'Invited', value: 'invited' }, { label: 'Suspended', value: 'suspended' }, { label: 'Deactivated', value: 'deactivated' }]} />
          <FilterSelect label="Role" value={query.role} onChange={(v) => query.update('role', v)} options={roles.map((r) => ({ label: r.name, value: r.id }))} />
          {query.q || filtered ? <ClearFiltersButton onClear={query.clear} /> : null}
        </FilterBar>
        <span className="admin-count">{members.length} {members.length === 1 ? 'member' : 'members'}</span>
      </PageToolbar>
      <DataTable
        caption="Team members table"
        rows={members}
        columns={columns}
        rowId="id"
        totalRows={members.length}
        pageIndex={0}
        pageSize={100}
        loading={state === 'loading' && members.length === 0}
        onPageChange={() => undefined}
        onPageSizeChange={() => undefined}
        emptyReason={emptyReason}
        emptyTitle={emptyReason === 'no_search_match' ? 'No members match your search' : emptyReason === 'no_filter_match' ? 'No members match the current filters' : 'No team members yet'}
        {...(emptyReason === 'no_records' ? { emptyDescription: 'Invite a team member to get started.' } : {})}
        emptyAction={emptyReason === 'no_records' && can('team.invite') ? <button type="button" className="btn btn-primary" onClick={() => setInviting(true)}>Invite first member</button> : undefined}
        rowActions={[
          { label: 'View profile', onAction: (m) => void navigate(`/app/team/${encodeURIComponent(m.id)}`) },
          { label: 'Suspend', destructive: true, disabled: (m) => m.status !== 'active' || !can('team.suspend'), onAction: setSuspending },
          { label: 'Reactivate', disabled: (m) => m.status !== 'suspended' || !can('team.suspend'), onAction: reactivate },
          { label: 'Transfer and deactivate', destructive: true, disabled: (m) => m.status !== 'suspended' || !can('team.deactivate'), onAction: setTransferring },
        ]}
      />
      <InviteDialog open={inviting} onClose={() => setInviting(false)} />
      {transferring ? <TransferDialog source={transferring} onClose={() => setTransferring(undefined)} /> : null}
      <ConfirmDialog
        open={suspending !== undefined}
        title="Suspend member"
        description={`Suspend ${suspending?.displayName ?? ''}? They will not be able to log in or take actions until reactivated.`}
        confirmLabel="Suspend member"
        destructive
        busy={busy}
        onCancel={() => setSuspending(undefined)}
        onConfirm={() => void suspend()}
      />
    </PageLayout>
  );
}
