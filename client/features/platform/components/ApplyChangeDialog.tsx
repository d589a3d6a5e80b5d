import * as Dialog from '@radix-ui/react-dialog';
import { useId, useState } from 'react';
import { REASON_MAX, reasonLength, reasonReady } from '../rules';

/** A privileged change waiting for its reason. */
export type PlatformAction = {
  title: string;
  description: string;
  impact?: readonly string[];
  confirmLabel: string;
  destructive?: boolean;
};

type ApplyChangeDialogProps = {
  action: PlatformAction | undefined;
  busy: boolean;
  onCancel: () => void;
  /** Receives the trimmed reason. */
  onConfirm: (reason: string) => void;
};

function ReasonForm({ action, busy, onCancel, onConfirm }: ApplyChangeDialogProps & { action: PlatformAction }) {
  const [reason, setReason] = useState('');
  const fieldId = useId();
  const ready = reasonReady(reason) && !busy;
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) onConfirm(reason.trim());
      }}
    >
      <Dialog.Title className="confirm-title">{action.title}</Dialog.Title>
      <Dialog.Description className="confirm-description">{action.description}</Dialog.Description>
      {action.impact?.length ? (
        <ul className="platform-impact">
          {action.impact.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      ) : null}
      <label className="form-field-label" htmlFor={fieldId}>
        Reason for this action
      </label>
      <textarea
        id={fieldId}
        className="input platform-reason"
        rows={4}
        maxLength={REASON_MAX}
        required
        placeholder="Explain why this platform-level change is required..."
        value={reason}
        aria-describedby={`${fieldId}-count`}
        onChange={(event) => setReason(event.target.value)}
      />
      <p id={`${fieldId}-count`} className="platform-hint">
        {reasonLength(reason)}/500 · minimum 10 characters
      </p>
      <div className="confirm-actions">
        <button type="button" className="btn btn-secondary" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className={`btn ${action.destructive ? 'btn-danger' : 'btn-primary'}`} disabled={!ready} aria-busy={busy || undefined}>
          {busy ? 'Applying...' : action.confirmLabel}
        </button>
      </div>
    </form>
  );
}

/** Reason-gated confirmation of a privileged change; it cannot be closed while the change runs. */
export function ApplyChangeDialog(props: ApplyChangeDialogProps) {
  const { action, busy, onCancel } = props;
  return (
    <Dialog.Root
      open={action !== undefined}
      onOpenChange={(next) => {
        if (!next && !busy) onCancel();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">
          {/* A new action starts with an empty reason. */}
          {action ? <ReasonForm key={action.title + action.description} {...props} action={action} /> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
