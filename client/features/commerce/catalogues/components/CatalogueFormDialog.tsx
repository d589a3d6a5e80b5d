import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';
import '../../shared/commerce.css';
import { CATALOGUE_STATUSES, CATALOGUE_STATUS_LABELS, type Catalogue, type CatalogueFormValues } from '../model';

type Props = { catalogue?: Catalogue; onClose: () => void; onSaved?: (c: Catalogue) => void };

export function CatalogueFormDialog({ catalogue, onClose, onSaved }: Props) {
  const nameRef = useRef<HTMLInputElement>(null);
  const [values, setValues] = useState<CatalogueFormValues>(() => ({
    name: catalogue?.name ?? '',
    description: catalogue?.description ?? '',
    status: catalogue?.status ?? 'draft',
    productIds: catalogue ? [...catalogue.productIds] : [],
  }));
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string>();
  const products = useAppStore((s) => s.products);
  const createCatalogue = useAppStore((s) => s.createCatalogue);
  const updateCatalogue = useAppStore((s) => s.updateCatalogue);
  const change = <K extends keyof CatalogueFormValues>(key: K, value: CatalogueFormValues[K]) => setValues((v) => ({ ...v, [key]: value }));
  const toggle = (id: string) => change('productIds', values.productIds.includes(id) ? values.productIds.filter((p) => p !== id) : [...values.productIds, id]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    if (values.name.trim() === '') return setFailure('Name is required.');
    setSaving(true);
    setFailure(undefined);
    try {
      const saved = catalogue ? await updateCatalogue(catalogue.id, values) : await createCatalogue(values);
      onSaved?.(saved);
      onClose();
    } catch (error) {
      setFailure(error instanceof Error && error.message ? error.message : 'Catalogue could not be saved.');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="commerce-veil" />
        <Dialog.Content
          className="commerce-dialog"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            nameRef.current?.focus();
          }}
        >
          <header className="commerce-dialog-head">
            <div>
              <Dialog.Title className="commerce-dialog-title">{catalogue ? `Edit ${catalogue.name}` : 'Create catalogue'}</Dialog.Title>
              <Dialog.Description className="commerce-dialog-subtitle">Catalogue membership</Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close catalogue form" disabled={saving}>
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <form className="commerce-form" onSubmit={(e) => void submit(e)} noValidate>
            <div className="commerce-form-body">
              <div className="commerce-form-grid">
                <FormField label="Name" required>
                  <input className="input" ref={nameRef} value={values.name} onChange={(e) => change('name', e.target.value)} />
                </FormField>
                <FormField label="Status">
                  <select className="input" value={values.status} onChange={(e) => change('status', e.target.value)}>
                    {CATALOGUE_STATUSES.map((s) => (
                      <option key={s} value={s}>
                        {CATALOGUE_STATUS_LABELS[s]}
                      </option>
                    ))}
                  </select>
                </FormField>
              </div>
              <FormField label="Description">
                <textarea className="input" rows={3} value={values.description} onChange={(e) => change('description', e.target.value)} />
              </FormField>
              <fieldset className="commerce-form-set">
                <legend>Products</legend>
                <div className="commerce-checks">
                  {products.map((p) => (
                    <label key={p.id}>
                      <input type="checkbox" checked={values.productIds.includes(p.id)} onChange={() => toggle(p.id)} />
                      {p.name}
                    </label>
                  ))}
                </div>
              </fieldset>
              {failure ? (
                <p className="commerce-form-failure" role="alert">
                  {failure}
                </p>
              ) : null}
            </div>
            <footer className="commerce-form-foot">
              <button type="button" className="btn btn-secondary" disabled={saving} onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving}>
                {saving ? 'Saving' : 'Save catalogue'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
