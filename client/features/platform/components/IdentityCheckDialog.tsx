import * as Dialog from '@radix-ui/react-dialog';
import { useId, useState } from 'react';

type IdentityCheckDialogProps = {
  open: boolean;
  title: string;
  description: string;
  onCancel: () => void;
  /** Receives a fresh step-up token; it is never kept beyond this one call. */
  onToken: (token: string) => Promise<void>;
  verify: (password: string, code: string) => Promise<string>;
};

type IdentityFormProps = Omit<IdentityCheckDialogProps, 'open'> & { busy: boolean; setBusy: (busy: boolean) => void };

function IdentityForm({ title, description, onCancel, onToken, verify, busy, setBusy }: IdentityFormProps) {
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [error, setError] = useState('');
  const id = useId();
  const ready = !busy && password !== '' && code.trim() !== '';

  const submit = async () => {
    setBusy(true);
    setError('');
    let token: string;
    try {
      token = await verify(password, code.trim());
    } catch {
      setBusy(false);
      setError('Incorrect password or authentication code.');
      return;
    }
    try {
      await onToken(token);
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) void submit();
      }}
    >
      <Dialog.Title className="confirm-title">{title}</Dialog.Title>
      <Dialog.Description className="confirm-description">{description}</Dialog.Description>
      <div className="platform-fields">
        <label className="form-field-label" htmlFor={`${id}-password`}>
          Your password
        </label>
        <input
          id={`${id}-password`}
          className="input"
          type="password"
          autoComplete="current-password"
          required
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <label className="form-field-label" htmlFor={`${id}-code`}>
          Authentication code
        </label>
        <input
          id={`${id}-code`}
          className="input"
          autoComplete="one-time-code"
          inputMode="numeric"
          maxLength={32}
          required
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
      </div>
      {error ? (
        <p className="platform-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="confirm-actions">
        <button type="button" className="btn btn-secondary" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="btn btn-primary" disabled={!ready} aria-busy={busy || undefined}>
          {busy ? 'Verifying...' : 'Verify and continue'}
        </button>
      </div>
    </form>
  );
}

/** Password and authentication code exchanged for a step-up token; opening starts from empty fields. */
export function IdentityCheckDialog({ open, onCancel, ...rest }: IdentityCheckDialogProps) {
  const [busy, setBusy] = useState(false);
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next && !busy) onCancel();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">
          {open ? <IdentityForm {...rest} onCancel={onCancel} busy={busy} setBusy={setBusy} /> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
