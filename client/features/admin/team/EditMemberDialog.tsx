import { useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { AdminDialog } from '../AdminDialog';
import type { ProfileInput, TeamMember } from './model';

const profileOf = (m: TeamMember): ProfileInput => ({
  firstName: m.firstName, lastName: m.lastName, email: m.email, phone: m.phone, roleId: m.roleId,
  department: m.department, jobTitle: m.jobTitle, timezone: m.timezone, language: m.language,
});

export function EditMemberDialog({ member, onClose }: { member: TeamMember; onClose(): void }) {
  const roles = useAppStore((s) => s.roles).filter((r) => r.type !== 'owner');
  const [values, setValues] = useState(() => profileOf(member));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const set = (patch: Partial<ProfileInput>) => setValues((v) => ({ ...v, ...patch }));
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (values.firstName.trim() === '' || values.lastName.trim() === '') return setError('First and last name are required.');
    setBusy(true);
    setError(undefined);
    try {
      await useAppStore.getState().updateMember(member.id, values);
      onClose();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to save.');
    } finally {
      setBusy(false);
    }
  };
  const text = (label: string, key: keyof ProfileInput, type = 'text', required = false) => (
    <FormField label={label} required={required}>
      <input className="input" type={type} value={values[key]} onChange={(e) => set({ [key]: e.target.value })} />
    </FormField>
  );
  return (
    <AdminDialog open title="Edit member" description="Update the member's profile and role assignment." onClose={onClose}>
      <form className="admin-form" aria-label="Edit member" onSubmit={(e) => void submit(e)}>
        {error ? <p className="settings-alert" role="alert">{error}</p> : null}
        {text('First name', 'firstName', 'text', true)}
        {text('Last name', 'lastName', 'text', true)}
        {text('Email', 'email', 'email', true)}
        {text('Phone', 'phone', 'tel')}
        {roles.some((r) => r.id === values.roleId) ? (
          <FormField label="Role">
            <select className="input" value={values.roleId} onChange={(e) => set({ roleId: e.target.value })}>
              {roles.map((r) => <option key={r.id} value={r.id}>{r.name}</option>)}
            </select>
          </FormField>
        ) : null}
        {text('Department', 'department')}
        {text('Job title', 'jobTitle')}
        {text('Timezone', 'timezone')}
        <FormField label="Language">
          <select className="input" value={values.language} onChange={(e) => set({ language: e.target.value })}>
            <option value="en">English</option>
            <option value="sw">Swahili</option>
            <option value="fr">French</option>
          </select>
        </FormField>
        <div className="confirm-actions">
          <button type="button" className="btn btn-secondary" onClick={onClose}>Cancel</button>
          <button type="submit" className="btn btn-primary" disabled={busy}>{busy ? 'Saving…' : 'Save changes'}</button>
        </div>
      </form>
    </AdminDialog>
  );
}
