import * as Dialog from '@radix-ui/react-dialog';
import { Plus, Trash2, X } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { CUSTOMER_STATUSES, statusLabel, type Customer, type CustomerFormValues } from '../model';
import { customerValuesOf, newCustomerValues, withoutBlankFields } from '../rules';
import { tagStyle } from './CustomerBits';
import './customers.css';

type CustomerFormDialogProps = {
  /** Absent: create a customer. */
  customer?: Customer;
  onClose: () => void;
  onSaved?: (customer: Customer) => void;
};

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : 'Customer could not be saved.';
}

export function CustomerFormDialog({ customer, onClose, onSaved }: CustomerFormDialogProps) {
  const editing = customer !== undefined;
  const [values, setValues] = useState<CustomerFormValues>(() => (customer ? customerValuesOf(customer) : newCustomerValues()));
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | undefined>();
  const tags = useAppStore((s) => s.tags);
  const members = useAppStore((s) => s.teamMembers);
  const firstName = useRef<HTMLInputElement>(null);
  const createCustomer = useAppStore((s) => s.createCustomer);
  const updateCustomer = useAppStore((s) => s.updateCustomer);

  const change = <K extends keyof CustomerFormValues>(key: K, value: CustomerFormValues[K]) =>
    setValues((v) => ({ ...v, [key]: value }));
  const changeField = (index: number, part: 'label' | 'value', text: string) =>
    change('customFields', values.customFields.map((f, i) => (i === index ? { ...f, [part]: text } : f)));
  const removeField = (index: number) => {
    const rest = values.customFields.filter((_, i) => i !== index);
    change('customFields', rest.length > 0 ? rest : [{ label: '', value: '' }]);
  };
  const toggleTag = (id: string) =>
    change('tagIds', values.tagIds.includes(id) ? values.tagIds.filter((t) => t !== id) : [...values.tagIds, id]);

  const handleSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setFailure(undefined);
    try {
      const submitted = withoutBlankFields(values);
      const saved = customer ? await updateCustomer(customer.id, submitted) : await createCustomer(submitted);
      onSaved?.(saved);
      onClose();
    } catch (error) {
      setFailure(messageOf(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="customer-form-veil" />
        <Dialog.Content
          className="customer-form-dialog"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            firstName.current?.focus();
          }}
        >
          <header className="customer-form-head">
            <div className="customer-form-heading">
              <Dialog.Title className="customer-form-title">{editing ? 'Edit customer' : 'Create customer'}</Dialog.Title>
              <Dialog.Description className="customer-form-subtitle">
                {editing ? customer.phone : 'New customer profile'}
              </Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close customer form" disabled={saving}>
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <form className="customer-form" onSubmit={(e) => void handleSubmit(e)} noValidate>
            <div className="customer-form-body">
              <div className="customer-form-grid">
                <FormField label="First name" required>
                  <input className="input" ref={firstName} value={values.firstName} onChange={(e) => change('firstName', e.target.value)} />
                </FormField>
                <FormField label="Last name">
                  <input className="input" value={values.lastName} onChange={(e) => change('lastName', e.target.value)} />
                </FormField>
                <FormField label="Phone" required>
                  <input className="input" type="tel" value={values.phone} onChange={(e) => change('phone', e.target.value)} />
                </FormField>
                <FormField label="Email">
                  <input className="input" type="email" value={values.email} onChange={(e) => change('email', e.target.value)} />
                </FormField>
                <FormField label="Status">
                  <select className="input" value={values.status} onChange={(e) => change('status', e.target.value)}>
                    {CUSTOMER_STATUSES.map((s) => (
                      <option key={s} value={s}>
                        {statusLabel(s)}
                      </option>
                    ))}
                  </select>
                </FormField>
                <FormField label="Assigned agent">
                  <select
                    className="input"
                    value={values.assignedAgentId ?? ''}
                    onChange={(e) =>
                      setValues((v) => {
                        const next = { ...v };
                        if (e.target.value === '') delete next.assignedAgentId;
                        else next.assignedAgentId = e.target.value;
                        return next;
                      })
                    }
                  >
                    <option value="">Unassigned</option>
                    {members.map((m) => (
                      <option key={m.id} value={m.id}>
                        {m.name}
                      </option>
                    ))}
                  </select>
                </FormField>
              </div>
              <fieldset className="customer-form-set">
                <legend className="form-field-label">Tags</legend>
                {tags.length === 0 ? (
                  <p className="customer-muted">No tags defined.</p>
                ) : (
                  <div className="customer-form-tags">
                    {tags.map((tag) => (
                      <label key={tag.id} className="tag-check" style={tagStyle(tag)}>
                        <input type="checkbox" checked={values.tagIds.includes(tag.id)} onChange={() => toggleTag(tag.id)} />
                        <span>{tag.label}</span>
                      </label>
                    ))}
                  </div>
                )}
              </fieldset>
              {editing ? null : (
                <FormField label="Opening note">
                  <textarea className="input customer-textarea" rows={3} value={values.note} onChange={(e) => change('note', e.target.value)} />
                </FormField>
              )}
              <fieldset className="customer-form-set">
                <legend className="form-field-label">Custom fields</legend>
                <div className="custom-field-rows">
                  {values.customFields.map((field, index) => (
                    <div className="custom-field-row" key={index}>
                      <input className="input" aria-label="Label" placeholder="Label" value={field.label} onChange={(e) => changeField(index, 'label', e.target.value)} />
                      <input className="input" aria-label="Value" placeholder="Value" value={field.value} onChange={(e) => changeField(index, 'value', e.target.value)} />
                      <button type="button" className="icon-btn" aria-label={`Remove custom field ${index + 1}`} onClick={() => removeField(index)}>
                        <Trash2 size={15} aria-hidden="true" />
                      </button>
                    </div>
                  ))}
                </div>
                <button
                  type="button"
                  className="btn btn-ghost btn-sm"
                  onClick={() => change('customFields', [...values.customFields, { label: '', value: '' }])}
                >
                  <Plus size={14} aria-hidden="true" />
                  Add field
                </button>
              </fieldset>
              {failure ? (
                <p className="customer-form-failure" role="alert">
                  {failure}
                </p>
              ) : null}
            </div>
            <footer className="customer-form-foot">
              <button type="button" className="btn btn-secondary" disabled={saving} onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving} aria-busy={saving || undefined}>
                {saving ? <span className="spinner" aria-hidden="true" /> : null}
                {saving ? 'Saving' : 'Save customer'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
