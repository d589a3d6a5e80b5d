import { useState, type FormEvent } from 'react';
import type { PermissionKey } from '../../../core/permissions/catalogue';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { AdminDialog } from '../AdminDialog';
import { PermissionMatrix } from './PermissionMatrix';

export function RoleEditorDialog({ onClose }: { onClose(): void }) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [permissions, setPermissions] = useState<PermissionKey[]>([]);
  const [isDefault, setIsDefault] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (name.trim() === '') return setError('Role name is required.');
    setBusy(true);
    setError(undefined);
    try {
      await useAppStore.getState().createRole({ name, description, permissions, isDefault });
      onClose();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to save role.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <AdminDialog open title="Create role" description="Define the role name, description, and permission set. Backend enforcement remains authoritative." onClose={onClose}>
      <form className="admin-form" aria-label="Create role" onSubmit={(e) => void submit(e)}>
        {error ? <p className="settings-alert" role="alert">{error}</p> : null}
        <FormField label="Role name" required>
          <input className="input" placeholder="e.g. Support Agent" value={name} onChange={(e) => setName(e.target.value)} />
        </FormField>
        <FormField label="Description">
          <textarea className="input" rows={2} placeholder="Describe what this role is for…" value={description} onChange={(e) => setDescription(e.target.value)} />
        </FormField>
        <h4>Permissions ({permissions.length})</h4>
        <p className="settings-hint">Permission options come from the central frontend mirror of the backend catalogue.</p>
        <PermissionMatrix value={permissions} onChange={setPermissions} />
        <label className="admin-check"><input type="checkbox" checked={isDefault} onChange={(e) => setIsDefault(e.target.checked)} />Set as default role for new invitations</label>
        <div className="confirm-actions">
          <button type="button" className="btn btn-secondary" onClick={onClose}>Cancel</button>
          <button type="submit" className="btn btn-primary" disabled={busy}>{busy ? 'Saving…' : 'Save role'}</button>
        </div>
      </form>
    </AdminDialog>
  );
}
