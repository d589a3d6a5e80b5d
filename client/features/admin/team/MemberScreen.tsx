import { useEffect, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { PageHeader, PageLayout, PageSection } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { EmptyState, PermissionState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { SettingsCard } from '../../../ui/settings';
import { registerAdminSlices } from '../store';
import { AssignedWork } from './AssignedWork';
import { EditMemberDialog } from './EditMemberDialog';
import { memberStatusBadge } from './memberStatus';
import { isOwner, type TeamMember } from './model';
import { UserX } from 'lucide-react';
import '../admin.css';

registerAdminSlices();

export function MemberScreen() {
  const permissions = usePermissions();
  const { memberId = '' } = useParams();
  const member = useAppStore((s) => s.members.find((m) => m.id === memberId));
  const loaded = useAppStore((s) => s.teamState !== 'idle' && s.teamState !== 'loading');
  useEffect(() => {
    const s = useAppStore.getState();
    if (s.members.length === 0) void s.loadMembers();
    if (s.roles.length === 0) void s.loadRoles();
  }, []);
  useEffect(() => {
    if (!member) return;
    document.title = `${member.displayName} - Quorvia`;
    return () => {
      document.title = 'Quorvia';
    };
  }, [member]);
  if (!permissions.can('team.view')) return <PermissionState permission="team.view" />;
  if (!member) {
    return loaded ? (
      <EmptyState icon={UserX} title="Member not found" description="The requested team member does not exist." action={<Link className="btn btn-secondary" to="/app/team">Back to team</Link>} />
    ) : (
      <div className="screen-loading" aria-busy="true" />
    );
  }
  return <MemberView member={member} can={permissions.can} />;
}

function MemberView({ member, can }: { member: TeamMember; can: (k: string) => boolean }) {
  const roles = useAppStore((s) => s.roles);
  const navigate = useNavigate();
  const role = roles.find((r) => r.id === member.roleId);
  const owner = isOwner(member, roles);
  const [confirm, setConfirm] = useState<'suspend' | 'deactivate' | undefined>();
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState(false);
  const act = async (work: () => Promise<void>, after?: () => void) => {
    setBusy(true);
    try {
      await work();
      after?.();
    } catch (failure) {
      useAppStore.getState().showToast('error', 'Action failed', failure instanceof Error ? failure.message : undefined);
    } finally {
      setBusy(false);
      setConfirm(undefined);
    }
  };
  const s = useAppStore.getState();
  const keys = role?.permissions ?? [];
  return (
    <PageLayout variant="detail">
      <Link to="/app/team">Team</Link>
      <PageHeader
        title={member.displayName}
        description={[member.jobTitle, member.department].filter(Boolean).join(' · ')}
        actions={
          <>
            <StatusBadge {...memberStatusBadge(member.status)} dot />
            {can('team.edit') ? <button type="button" className="btn btn-secondary" onClick={() => setEditing(true)}>Edit</button> : null}
          </>
        }
      />
      <div className="admin-detail">
        <div className="admin-column">
          <SettingsCard title="Identity">
            <span className="admin-member-cell"><span className="admin-avatar" aria-hidden="true">{member.avatar}</span><span>{member.displayName}<br /><small>{member.email}</small></span></span>
            <dl className="settings-dl">
              <dt>Phone</dt><dd>{member.phone || 'N/A'}</dd>
              <dt>Joined</dt><dd>{member.joinedAt ? <RelativeTime value={member.joinedAt} /> : 'N/A'}</dd>
              <dt>Last active</dt><dd>{member.lastActiveAt ? <RelativeTime value={member.lastActiveAt} /> : 'N/A'}</dd>
            </dl>
          </SettingsCard>
          <SettingsCard title="Role">
            <strong>{role?.name ?? member.roleId}</strong>
            <span>{role?.description || 'Role metadata unavailable.'}</span>
            {owner ? (
              <p className="settings-hint">Owner role changes are protected by backend validation.</p>
            ) : can('team.change_role') ? (
              <label className="admin-form">
                Change role
                <select className="input" value={member.roleId} disabled={busy} onChange={(e) => void act(() => s.changeMemberRole(member.id, e.target.value))}>
                  {roles.filter((r) => r.type !== 'owner').map((r) => <option key={r.id} value={r.id}>{r.name}</option>)}
                </select>
              </label>
            ) : null}
          </SettingsCard>
          <SettingsCard title="Actions">
            {member.status === 'active' && can('team.suspend') && !owner ? <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => setConfirm('suspend')}>Suspend member</button> : null}
            {member.status === 'suspended' && can('team.suspend') ? <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void act(() => s.reactivateMember(member.id))}>Reactivate</button> : null}
            {member.status !== 'deactivated' && can('team.deactivate') && !owner ? <button type="button" className="btn btn-danger" disabled={busy} onClick={() => setConfirm('deactivate')}>Deactivate</button> : null}
          </SettingsCard>
        </div>
        <div className="admin-column">
          <PageSection heading="Effective permissions" subheading="Permissions are inherited from the member's assigned role.">
            {role ? (
              <>
                <p>{keys.length} permissions assigned to {role.name}.</p>
                <div className="admin-chips">
                  {keys.slice(0, 24).map((k) => <span key={k} className="admin-chip">{k}</span>)}
                  {keys.length > 24 ? <span className="admin-chip">+{keys.length - 24} more</span> : null}
                </div>
              </>
            ) : (
              <EmptyState compact icon={UserX} title="Role unavailable" description="Effective permissions cannot be shown until role metadata loads." />
            )}
          </PageSection>
          <AssignedWork memberId={member.id} can={can} />
          <PageSection heading="Activity">
            <EmptyState compact icon={UserX} title="No member activity feed" description="Member-specific audit activity is available from the Audit module." />
          </PageSection>
        </div>
      </div>
      {editing ? <EditMemberDialog member={member} onClose={() => setEditing(false)} /> : null}
      <ConfirmDialog
        open={confirm === 'suspend'}
        title="Suspend member"
        description={`Suspend ${member.displayName}? They will not be able to log in until reactivated.`}
        confirmLabel="Suspend member"
        destructive
        busy={busy}
        onCancel={() => setConfirm(undefined)}
        onConfirm={() => void act(() => s.suspendMember(member.id), () => void navigate('/app/team'))}
      />
      <ConfirmDialog
        open={confirm === 'deactivate'}
        title="Deactivate member"
        description={`Deactivate ${member.displayName}? Historical attribution is preserved and backend validation protects final owners.`}
        confirmLabel="Deactivate member"
        cancelLabel="Keep member"
        destructive
        busy={busy}
        onCancel={() => setConfirm(undefined)}
        onConfirm={() => void act(() => s.deactivateMember(member.id), () => void navigate('/app/team'))}
      />
    </PageLayout>
  );
}
