import { useId, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { failureText } from '../../../core/store/failureText';
import { PageSection } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import type { Customer } from '../model';

type CustomerNotesSectionProps = { customer: Customer; canEdit: boolean };

export function CustomerNotesSection({ customer, canEdit }: CustomerNotesSectionProps) {
  const addCustomerNote = useAppStore((s) => s.addCustomerNote);
  const showToast = useAppStore((s) => s.showToast);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const fieldId = useId();

  const handleSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (text.trim() === '' || saving) return;
    setSaving(true);
    try {
      await addCustomerNote(customer.id, text);
      setText('');
    } catch (error) {
      // The typed note stays so nothing is lost.
      showToast('error', 'Note not added', failureText(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <PageSection heading="Customer notes">
      {canEdit ? (
        <form className="customer-note-form" onSubmit={(e) => void handleSubmit(e)}>
          <label className="sr-only" htmlFor={fieldId}>
            Add a customer note
          </label>
          <textarea
            id={fieldId}
            className="input customer-textarea"
            rows={3}
            placeholder="Add an internal note about this customer…"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <div className="customer-note-actions">
            <button type="submit" className="btn btn-primary btn-sm" disabled={text.trim() === '' || saving}>
              Add note
            </button>
          </div>
        </form>
      ) : null}
      {customer.notes.length === 0 ? (
        <p className="customer-muted">No notes yet.</p>
      ) : (
        <ul className="customer-notes">
          {customer.notes.map((note) => (
            <li key={note.id} className="customer-note">
              <p className="customer-note-body">{note.body}</p>
              <RelativeTime value={note.createdAt} />
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}
