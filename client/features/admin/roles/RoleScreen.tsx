import { useEffect, useState } from 'react';
import { Link, useParams } from 'react-router';
import { ShieldQuestion } from 'lucide-react';
import type { PermissionKey } from '../../../core/permissions/catalogue';
import type { Role } from '../../../core/permissions/role';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { PageHeader, PageLayout, PageSection } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SettingsCard } from '../../../ui/settings';
import { EmptyState, PermissionState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { registerAdminSlices } from '../store';
import { PermissionMatrix } from './PermissionMatrix';
import '../admin.css';

registerAdminSlices();

export function RoleScreen() {
  const permissions = usePermissions();
  const { roleId = '' } = useParams();
  const role = useAppStore((s) => s.roles.find((r) => r.id === roleId));
  const state = useAppStore((s) => s.roleState);
  useEffect(() => {
    const s = useAppStore.getState();
    if (s.roles.length === 0) void s.loadRoles();
    if (s.members.length === 0) void s.loadMembers();
  }, []);
  if (!permissions.can('roles.view')) return <PermissionState permission="roles.view" />;
  if (!role) {
    return state === 'loading' || state === 'idle' ? (
      <div className="screen-loading" aria-busy="true" />
    ) : (
      <EmptyState icon={ShieldQuestion} title="Role not found" description="The requested role does not exist." action={<Link className="btn btn-secondary" to="/app/roles">Back to roles</Link>} />
    );
  }
  return <RoleView key={`${role.id}:${role.updatedAt}:${role.permissions.join()}`} role={role} can={permissions.can} />;
}

function RoleView({ role, can }: { role: Role; can: (k: string) => boolean }) {
  const allMembers = useAppStore((s) => s.members);
  const members = allMembers.filter((m) => m.roleId === role.id);
  const editable = can('roles.edit') && !role.isSystem;
  const ownerRole = role.isSystem && role.type === 'owner';
  const permissionsEditable = can('roles.manage_permissions') && !ownerRole;
  const [name, setName] = useState(role.name);
  const [description, setDescription] = useState(role.description);
  const [keys, setKeys] = useState<PermissionKey[]>(role.permissions);
  const [changed, setChanged] = useState(false);
  const [busy, setBusy] = useState(false);
  const discard = () => {
    setName(role.name);
    setDescription(role.description);
    setKeys(role.permissions);
    setChanged(false);
  };
  const save = async (work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
      setChanged(false);
    } catch (failure) {
      useAppStore.getState().showToast('error', 'Role not saved', failure instanceof Error ? failure.message : undefined);
    } finally {
      setBusy(false);
    }
  };
  const s = useAppStore.getState();
  return (
    <PageLayout variant="detail">
      <Link to="/app/roles">Roles</Link>
      <PageHeader
        title={role.name}
        description={`${role.type} · ${role.memberCount} ${role.memberCount === 1 ? 'member' : 'members'}`}
        actions={
          <>
            <StatusBadge status={role.isSystem ? 'neutral' : 'active'} label={role.isSystem ? 'System role' : 'Custom role'} />
            {role.isDefault ? <StatusBadge status="queued" label="Default" /> : null}
          </>
        }
      />
      <div className="admin-detail">
        <div className="admin-column">
          <SettingsCard title="Overview">
            <dl className="settings-dl">
              <dt>Permissions</dt><dd>{role.permissions.length}</dd>
              <dt>Members</dt><dd>{members.length}</dd>
              <dt>Updated</dt><dd><RelativeTime value={role.updatedAt} /></dd>
            </dl>
          </SettingsCard>
          <SettingsCard title="Assigned members">
            {members.length === 0 ? (
              <EmptyState compact icon={ShieldQuestion} title="No members assigned" description="No team members currently use this role." />
            ) : (
              <ul className="admin-list">
                {members.map((m) => (
                  <li key={m.id} className="admin-member-cell">
                    <span className="admin-avatar" aria-hidden="true">{m.avatar}</span>
                    <Link to={`/app/team/${encodeURIComponent(m.id)}`}>{m.displayName}</Link>
                    <small>{m.status}</small>
                  </li>
                ))}
              </ul>
            )}
          </SettingsCard>
        </div>
        <div className="admin-column">
          <PageSection heading="Role details" subheading="System roles cannot be edited from the desktop UI.">
            {editable ? (
              <form className="admin-form" aria-label="Role details" onSubmit={(e) => { e.preventDefault(); void save(() => s.updateRole(role.id, { name, description, permissions: keys, isDefault: role.isDefault })); }}>
                <FormField label="Name" required><input className="input" value={name} onChange={(e) => { setName(e.target.value); setChanged(true); }} /></FormField>
                <FormField label="Description"><textarea className="input" rows={2} value={description} onChange={(e) => { setDescription(e.target.value); setChanged(true); }} /></FormField>
                {changed ? (
                  <div className="settings-actions">
                    <button type="button" className="btn btn-secondary" onClick={discard}>Discard</button>
                    <button type="submit" className="btn btn-primary" disabled={busy}>{busy ? 'Saving…' : 'Save details'}</button>
                  </div>
                ) : null}
              </form>
            ) : (
              <p>{role.description || 'No description recorded.'}</p>
            )}
          </PageSection>
          <PageSection
            heading={`Effective permissions (${keys.length})`}
            subheading="Permission keys come from the central permission catalogue."
            actions={changed && permissionsEditable ? <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void save(() => s.updateRolePermissions(role.id, keys))}>{busy ? 'Saving…' : 'Save permissions'}</button> : undefined}
          >
            {ownerRole ? <p className="settings-unavailable" role="note">Owner permissions cannot be modified from the desktop UI. Backend validation is authoritative.</p> : null}
            <PermissionMatrix value={keys} disabled={!permissionsEditable} onChange={(next) => { setKeys(next); setChanged(true); }} />
          </PageSection>
          <PageSection heading="Activity">
            <EmptyState compact icon={ShieldQuestion} title="No role activity feed" description="Role changes are available from the immutable Audit module." />
          </PageSection>
        </div>
      </div>
    </PageLayout>
  );
}
