import { useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { AdminDialog } from '../AdminDialog';
import type { TeamMember } from './model';

export function TransferDialog({ source, onClose }: { source: TeamMember; onClose(): void }) {
  const members = useAppStore((s) => s.members).filter((m) => m.status === 'active' && m.id !== source.id);
  const [target, setTarget] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(undefined);
    try {
      const s = useAppStore.getState();
      await s.transferAssignments(source.id, target);
      await s.deactivateMember(source.id);
      onClose();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Transfer failed.');
    } finally {
      setBusy(false);
    }
  };
  return (
    <AdminDialog
      open
      title="Transfer assignments"
      description={`Transfer ${source.assignedConversationCount} conversation(s) and ${source.assignedTicketCount} ticket(s) from ${source.displayName} to another active member, then deactivate the account.`}
      onClose={onClose}
    >
      <form className="admin-form" aria-label="Transfer assignments" onSubmit={(e) => void submit(e)}>
        {error ? <p className="settings-alert" role="alert">{error}</p> : null}
        <FormField label="Transfer to" required>
          <select className="input" value={target} onChange={(e) => setTarget(e.target.value)}>
            <option value="">Select a team member…</option>
            {members.map((m) => (
              <option key={m.id} value={m.id}>{m.jobTitle ? `${m.displayName}, ${m.jobTitle}` : m.displayName}</option>
            ))}
          </select>
        </FormField>
        <div className="confirm-actions">
          <button type="button" className="btn btn-secondary" onClick={onClose}>Cancel</button>
          <button type="submit" className="btn btn-danger" disabled={busy || target === ''}>{busy ? 'Transferring…' : 'Transfer and deactivate'}</button>
        </div>
      </form>
    </AdminDialog>
  );
}
