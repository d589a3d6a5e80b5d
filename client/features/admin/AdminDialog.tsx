import * as Dialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';

/** A modal form dialog; closing (Escape, outside click) goes through `onClose`. */
export function AdminDialog({ open, title, description, onClose, children }: { open: boolean; title: string; description: string; onClose(): void; children: ReactNode }) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog admin-dialog">
          <Dialog.Title className="confirm-title">{title}</Dialog.Title>
          <Dialog.Description className="confirm-description">{description}</Dialog.Description>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
