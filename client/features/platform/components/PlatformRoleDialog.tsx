import * as Dialog from '@radix-ui/react-dialog';
import { useId, useState } from 'react';
import type { PlatformRole } from '../model';
import { REASON_MAX, reasonLength, reasonReady } from '../rules';

type PlatformRoleDialogProps = {
  open: boolean;
  userName: string;
  currentRole: string | undefined;
  roles: readonly PlatformRole[];
  busy: boolean;
  onCancel: () => void;
  /** The chosen role type (null for no platform access) and the trimmed reason. */
  onSave: (roleType: string | null, reason: string) => void;
};

function RoleForm({ userName, currentRole, roles, busy, onCancel, onSave }: Omit<PlatformRoleDialogProps, 'open'>) {
  const [role, setRole] = useState(currentRole ?? '');
  const [reason, setReason] = useState('');
  const id = useId();
  const chosen = roles.find((r) => r.roleType === role);
  const ready = !busy && reasonReady(reason);
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) onSave(role === '' ? null : role, reason.trim());
      }}
    >
      <Dialog.Title className="confirm-title">Manage platform role</Dialog.Title>
      <Dialog.Description className="confirm-description">{`Set the platform-level role for ${userName}.`}</Dialog.Description>
      <div className="platform-fields">
        <label className="form-field-label" htmlFor={`${id}-role`}>
          Platform role
        </label>
        <select id={`${id}-role`} className="input" value={role} onChange={(event) => setRole(event.target.value)}>
          <option value="">No platform access</option>
          {roles.map((r) => (
            <option key={r.roleType} value={r.roleType}>
              {r.name}
            </option>
          ))}
        </select>
        {chosen ? <p className="platform-hint">{chosen.description}</p> : null}
        <label className="form-field-label" htmlFor={`${id}-reason`}>
          Reason for this change
        </label>
        <textarea
          id={`${id}-reason`}
          className="input platform-reason"
          rows={3}
          maxLength={REASON_MAX}
          required
          placeholder="Explain why this platform role change is required..."
          value={reason}
          aria-describedby={`${id}-count`}
          onChange={(event) => setReason(event.target.value)}
        />
        <p id={`${id}-count`} className="platform-hint">
          {reasonLength(reason)}/500 - minimum 10 characters
        </p>
      </div>
      <div className="confirm-actions">
        <button type="button" className="btn btn-secondary" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="btn btn-primary" disabled={!ready}>
          {busy ? 'Saving...' : 'Save role'}
        </button>
      </div>
    </form>
  );
}

/** Opening (or returning after a failure) starts from the user's current role and an empty reason. */
export function PlatformRoleDialog({ open, busy, onCancel, ...rest }: PlatformRoleDialogProps) {
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next && !busy) onCancel();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">{open ? <RoleForm {...rest} busy={busy} onCancel={onCancel} /> : null}</Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
