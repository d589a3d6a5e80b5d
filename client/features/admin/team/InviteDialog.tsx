import { useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { AdminDialog } from '../AdminDialog';

const EMPTY = { email: '', roleId: '', department: '', message: '' };

export function InviteDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const roles = useAppStore((s) => s.roles).filter((r) => !(r.isSystem && r.type === 'owner'));
  const [values, setValues] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const roleId = values.roleId || roles[0]?.id || '';
  const close = () => {
    setValues(EMPTY);
    setError(undefined);
    onClose();
  };
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (values.email.trim() === '') return setError('Email address is required.');
    if (roleId === '') return setError('Role is required.');
    setBusy(true);
    setError(undefined);
    try {
      await useAppStore.getState().createInvitation({ ...values, roleId });
      close();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to create invitation.');
    } finally {
      setBusy(false);
    }
  };
  const set = (patch: Partial<typeof EMPTY>) => setValues((v) => ({ ...v, ...patch }));
  return (
    <AdminDialog open={open} title="Invite team member" description="Send an email invitation to add a new member to your organisation." onClose={close}>
        <form className="admin-form" aria-label="Invite team member" onSubmit={(e) => void submit(e)}>
          {error ? <p className="settings-alert" role="alert">{error}</p> : null}
          <FormField label="Email address" required>
            <input className="input" type="email" placeholder="name@example.com" value={values.email} onChange={(e) => set({ email: e.target.value })} />
          </FormField>
          <FormField label="Role" required>
            <select className="input" value={roleId} onChange={(e) => set({ roleId: e.target.value })}>
              {roles.map((r) => (
                <option key={r.id} value={r.id}>{r.name}</option>
              ))}
            </select>
          </FormField>
          <FormField label="Department" hint="Optional">
            <input className="input" placeholder="e.g. Customer Support" value={values.department} onChange={(e) => set({ department: e.target.value })} />
          </FormField>
          <FormField label="Personal message" hint="Optional: included in the invitation email.">
            <textarea className="input" rows={3} placeholder="Add a personal note to the invitation…" value={values.message} onChange={(e) => set({ message: e.target.value })} />
          </FormField>
          <div className="confirm-actions">
            <button type="button" className="btn btn-secondary" onClick={close}>Cancel</button>
            <button type="submit" className="btn btn-primary" disabled={busy || values.email.trim() === '' || roleId === ''}>{busy ? 'Creating invitation…' : 'Create invitation'}</button>
          </div>
        </form>
    </AdminDialog>
  );
}
