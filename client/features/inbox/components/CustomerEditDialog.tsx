import * as Dialog from '@radix-ui/react-dialog';
import { useState, type FormEvent } from 'react';
import { isApiError } from '../../../core/api/apiError';
import { useAppStore } from '../../../core/store/appStore';
import { inboxLinks } from '../api';
import { fullName, runIfPresent, type InboxCustomer } from '../related';

type Props = { customer: InboxCustomer; onClose: () => void; onSaved: (customer: InboxCustomer) => void };

/** The customer's name and contact, edited from the inbox; refusals stay in the form. */
export function CustomerEditDialog({ customer, onClose, onSaved }: Props) {
  const [name, setName] = useState(fullName(customer));
  const [phone, setPhone] = useState(customer.phone);
  const [email, setEmail] = useState(customer.email ?? '');
  const [error, setError] = useState<string | undefined>();
  const [saving, setSaving] = useState(false);
  const showToast = useAppStore((s) => s.showToast);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (name.trim() === '' || phone.trim() === '') {
      setError('Name and phone are required.');
      return;
    }
    setSaving(true);
    setError(undefined);
    try {
      const saved = await inboxLinks.updateCustomer(customer.id, {
        display_name: name.trim(),
        primary_phone: phone.trim(),
        primary_email: email.trim() === '' ? null : email.trim(),
        ...(customer.version === undefined ? {} : { expected_version: customer.version }),
      });
      showToast('success', 'Customer updated');
      void runIfPresent(useAppStore.getState(), 'loadCustomers').catch(() => undefined);
      onSaved(saved);
    } catch (failure) {
      setError(isApiError(failure) ? failure.detail : 'Could not update the customer.');
      setSaving(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog" aria-describedby={undefined}>
          <Dialog.Title className="confirm-title">Edit customer</Dialog.Title>
          <form className="inbox-edit-form" onSubmit={(e) => void submit(e)}>
            <label>
              Name
              <input className="input" value={name} onChange={(e) => setName(e.target.value)} />
            </label>
            <label>
              Phone
              <input className="input" value={phone} onChange={(e) => setPhone(e.target.value)} />
            </label>
            <label>
              E-mail
              <input className="input" type="email" value={email} onChange={(e) => setEmail(e.target.value)} />
            </label>
            {error ? (
              <p className="inbox-alert" role="alert">
                {error}
              </p>
            ) : null}
            <div className="confirm-actions">
              <button type="button" className="btn btn-secondary" disabled={saving} onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving}>
                {saving ? 'Saving…' : 'Save'}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
