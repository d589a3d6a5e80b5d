import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import type { Role } from '../../../core/permissions/role';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { PermissionState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { registerAdminSlices } from '../store';
import { RoleEditorDialog } from './RoleEditorDialog';
import '../admin.css';

registerAdminSlices();

export function visibleRoles(roles: readonly Role[], search: string, classification: string): Role[] {
  const q = search.trim().toLowerCase();
  return roles.filter(
    (r) =>
      [r.name, r.description, r.type].join(' ').toLowerCase().includes(q) &&
      (classification === '' || (classification === 'system' ? r.isSystem : classification === 'custom' ? !r.isSystem : r.isDefault)),
  );
}

export function RolesScreen() {
  const permissions = usePermissions();
  if (!permissions.can('roles.view')) return <PermissionState permission="roles.view" />;
  return <RolesView can={permissions.can} />;
}

function RolesView({ can }: { can: (k: string) => boolean }) {
  const roles = useAppStore((s) => s.roles);
  const state = useAppStore((s) => s.roleState);
  const navigate = useNavigate();
  const [search, setSearch] = useState('');
  const [classification, setClassification] = useState('');
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<Role | undefined>();
  useEffect(() => {
    void useAppStore.getState().loadRoles();
  }, []);
  const rows = visibleRoles(roles, search, classification);
  const fail = (failure: unknown) => useAppStore.getState().showToast('error', 'Role change failed', failure instanceof Error ? failure.message : undefined);
  const columns = useMemo<DataTableColumn<Role>[]>(
    () => [
      { id: 'name', header: 'Role name', cell: (r) => <Link to={`/app/roles/${encodeURIComponent(r.id)}`}>{r.name}</Link> },
      { id: 'description', header: 'Description', cell: (r) => r.description || 'No description' },
      { id: 'members', header: 'Members', cell: (r) => r.memberCount },
      { id: 'permissions', header: 'Permissions', cell: (r) => r.permissions.length },
      {
        id: 'classification',
        header: 'Classification',
        cell: (r) => (
          <>
            <StatusBadge status={r.isSystem ? 'neutral' : 'active'} label={r.isSystem ? 'System' : 'Custom'} />{' '}
            {r.isDefault ? <StatusBadge status="queued" label="Default" /> : null}
          </>
        ),
      },
      { id: 'updated', header: 'Updated', cell: (r) => <RelativeTime value={r.updatedAt} /> },
    ],
    [],
  );
  const createButton = can('roles.create') ? <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>Create role</button> : undefined;
  return (
    <PageLayout variant="table">
      <PageHeader title="Roles and permissions" description="Define what each team member can do. Backend enforcement remains authoritative." actions={createButton} />
      <PageToolbar>
        <SearchField aria-label="Search roles" placeholder="Search roles…" value={search} onChange={setSearch} debounce={0} />
        <FilterBar>
          <FilterSelect label="Classification" value={classification} onChange={setClassification} options={[{ label: 'System', value: 'system' }, { label: 'Custom', value: 'custom' }, { label: 'Default', value: 'default' }]} />
        </FilterBar>
        <span className="admin-count">{rows.length} {rows.length === 1 ? 'role' : 'roles'}</span>
      </PageToolbar>
      <DataTable
        caption="Roles table"
        rows={rows}
        columns={columns}
        rowId="id"
        totalRows={rows.length}
        pageIndex={0}
        pageSize={Math.max(rows.length, 1)}
        loading={state === 'loading' && roles.length === 0}
        onPageChange={() => undefined}
        onPageSizeChange={() => undefined}
        emptyReason={roles.length > 0 ? 'no_filter_match' : 'no_records'}
        emptyTitle={roles.length > 0 ? 'No roles match the current filters' : 'No roles available'}
        emptyDescription="System roles are protected and custom roles must pass backend validation before changes persist."
        emptyAction={createButton}
        rowActions={[
          { label: 'Open', onAction: (r) => void navigate(`/app/roles/${encodeURIComponent(r.id)}`) },
          { label: 'Duplicate', disabled: () => !can('roles.create'), onAction: (r) => void useAppStore.getState().duplicateRole(r.id).catch(fail) },
          { label: 'Set default', disabled: (r) => !can('roles.edit') || r.isDefault, onAction: (r) => void useAppStore.getState().setDefaultRole(r.id).catch(fail) },
          { label: 'Delete', destructive: true, disabled: (r) => !can('roles.delete') || r.isSystem || r.memberCount > 0, onAction: setDeleting },
        ]}
      />
      {creating ? <RoleEditorDialog onClose={() => setCreating(false)} /> : null}
      <ConfirmDialog
        open={deleting !== undefined}
        title="Delete role"
        description={`Delete role "${deleting?.name ?? ''}"? System roles and roles with assigned members are protected.`}
        cancelLabel="Keep role"
        confirmLabel="Delete role"
        destructive
        onCancel={() => setDeleting(undefined)}
        onConfirm={() => {
          const id = deleting?.id;
          if (id) void useAppStore.getState().deleteRole(id).then(() => setDeleting(undefined), fail);
        }}
      />
    </PageLayout>
  );
}
