import { useState } from 'react';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { useAppStore } from '../../../core/store/appStore';
import { failureText } from '../../../core/store/failureText';
import { fullName, type Customer } from '../model';

const TEXTS = {
  list: {
    archive: 'Archived customers will not appear in active lists. You can restore them at any time.',
    restore: 'Restoring this customer will make them visible in active lists again.',
  },
  detail: {
    archive: 'Archived customers are hidden from active lists. You can restore them at any time.',
    restore: 'Restoring this customer will make them visible in active lists again.',
  },
} as const;

type ArchiveCustomerDialogProps = {
  customer: Customer | undefined;
  /** Which wording: the list's or the profile's. */
  place: 'list' | 'detail';
  onClose: () => void;
};

/** Archive or restore, whichever the customer's status calls for. */
export function ArchiveCustomerDialog({ customer, place, onClose }: ArchiveCustomerDialogProps) {
  const archiveCustomer = useAppStore((s) => s.archiveCustomer);
  const restoreCustomer = useAppStore((s) => s.restoreCustomer);
  const showToast = useAppStore((s) => s.showToast);
  const [busy, setBusy] = useState(false);
  const restoring = customer?.status === 'archived';
  const name = customer ? fullName(customer) || customer.phone : '';

  const handleConfirm = async () => {
    if (!customer) return;
    setBusy(true);
    try {
      await (restoring ? restoreCustomer(customer.id) : archiveCustomer(customer.id));
    } catch (error) {
      // A refusal (a viewer's 403, say) must not pass silently.
      showToast('error', restoring ? 'Customer not restored' : 'Customer not archived', failureText(error));
    } finally {
      setBusy(false);
      onClose();
    }
  };

  return (
    <ConfirmDialog
      open={customer !== undefined}
      title={restoring ? `Restore ${name}?` : `Archive ${name}?`}
      description={restoring ? TEXTS[place].restore : TEXTS[place].archive}
      confirmLabel={restoring ? 'Restore' : 'Archive'}
      destructive={!restoring}
      busy={busy}
      onCancel={onClose}
      onConfirm={() => void handleConfirm()}
    />
  );
}
