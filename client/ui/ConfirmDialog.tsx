import * as Dialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';
import './shared.css';

type ConfirmDialogProps = {
  open: boolean;
  title: string;
  description?: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  destructive?: boolean;
  busy?: boolean;
  onCancel: () => void;
  onConfirm: () => void;
};

/** Closes only through the caller, so a running confirm cannot be dismissed from under it. */
export function ConfirmDialog({
  open,
  title,
  description,
  confirmLabel,
  cancelLabel = 'Cancel',
  destructive = false,
  busy = false,
  onCancel,
  onConfirm,
}: ConfirmDialogProps) {
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next && !busy) onCancel();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog" {...(description ? {} : { 'aria-describedby': undefined })}>
          <Dialog.Title className="confirm-title">{title}</Dialog.Title>
          {description ? <Dialog.Description className="confirm-description">{description}</Dialog.Description> : null}
          <div className="confirm-actions">
            <button type="button" className="btn btn-secondary" disabled={busy} onClick={onCancel}>
              {cancelLabel}
            </button>
            <button
              type="button"
              className={`btn ${destructive ? 'btn-danger' : 'btn-primary'}`}
              disabled={busy}
              aria-busy={busy || undefined}
              onClick={onConfirm}
            >
              {busy ? <span className="spinner" aria-hidden="true" /> : null}
              {confirmLabel}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
