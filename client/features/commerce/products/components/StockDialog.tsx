import * as Dialog from '@radix-ui/react-dialog';
import { useRef, useState, type FormEvent } from 'react';
import { FormField } from '../../../../ui/FormField';
import '../../shared/commerce.css';
import type { Product } from '../model';
import { validStock } from '../rules';

type Props = {
  product: Product;
  /** The list's dialog names its problem; the detail's stays open without a message. */
  place: 'list' | 'detail';
  onSave: (total: number) => Promise<void>;
  onClose: () => void;
};

export function StockDialog({ product, place, onSave, onClose }: Props) {
  const stockRef = useRef<HTMLInputElement>(null);
  const [raw, setRaw] = useState(String(product.stock));
  const [problem, setProblem] = useState<string>();
  const [saving, setSaving] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const total = validStock(raw);
    if (total === undefined) {
      if (place === 'list') setProblem('Enter a valid non-negative number.');
      return;
    }
    setSaving(true);
    await onSave(total);
    setSaving(false);
    onClose();
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="commerce-veil" />
        <Dialog.Content
          className="commerce-dialog is-small"
          aria-describedby={undefined}
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            stockRef.current?.focus();
          }}
        >
          <header className="commerce-dialog-head">
            <Dialog.Title className="commerce-dialog-title">{`Update stock: ${product.name}`}</Dialog.Title>
          </header>
          <form className="commerce-form" onSubmit={(e) => void submit(e)} noValidate>
            <div className="commerce-form-body">
              <FormField label="Stock quantity" required error={problem ?? null} {...(place === 'detail' ? { hint: 'Set the new total stock quantity.' } : {})}>
                <input className="input" type="number" min={0} step={1} ref={stockRef} value={raw} onChange={(e) => setRaw(e.target.value)} />
              </FormField>
            </div>
            <footer className="commerce-form-foot">
              <button type="button" className="btn btn-secondary" disabled={saving} onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving}>
                {saving ? 'Saving…' : place === 'list' ? 'Update stock' : 'Save stock'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
