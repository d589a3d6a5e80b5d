import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';
import '../../shared/commerce.css';
import { AVAILABILITIES, AVAILABILITY_LABELS, type Availability, type Product, type ProductFormValues } from '../model';
import { newProductValues, parseVariantLine, productValuesOf } from '../rules';

type Props = { product?: Product; onClose: () => void; onSaved?: (p: Product) => void };

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : 'Product could not be saved.';
}

export function ProductFormDialog({ product, onClose, onSaved }: Props) {
  const nameRef = useRef<HTMLInputElement>(null);
  const [values, setValues] = useState<ProductFormValues>(() => (product ? productValuesOf(product) : newProductValues()));
  const [line, setLine] = useState('');
  const [lineProblem, setLineProblem] = useState<string>();
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string>();
  const catalogues = useAppStore((s) => s.catalogues);
  const createProduct = useAppStore((s) => s.createProduct);
  const updateProduct = useAppStore((s) => s.updateProduct);
  const change = <K extends keyof ProductFormValues>(key: K, value: ProductFormValues[K]) => setValues((v) => ({ ...v, [key]: value }));

  const addVariant = () => {
    const result = parseVariantLine(line, values, values.variants.length + 1);
    setLineProblem(result.problem);
    if (result.problem) return;
    if (result.variant) change('variants', [...values.variants, result.variant]);
    setLine('');
  };
  const toggleCatalogue = (id: string) =>
    change('catalogueIds', values.catalogueIds.includes(id) ? values.catalogueIds.filter((c) => c !== id) : [...values.catalogueIds, id]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    if (values.name.trim() === '' || values.sku.trim() === '') return setFailure('Name and SKU are required.');
    if (!(values.price >= 0) || !(values.stock >= 0) || !Number.isInteger(values.stock)) {
      return setFailure('Price and stock must be 0 or more; stock is a whole number.');
    }
    setSaving(true);
    setFailure(undefined);
    try {
      const saved = product ? await updateProduct(product.id, values) : await createProduct(values);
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
              <Dialog.Title className="commerce-dialog-title">{product ? `Edit ${product.name}` : 'Create product'}</Dialog.Title>
              <Dialog.Description className="commerce-dialog-subtitle">Neutral local product placeholder</Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close product form" disabled={saving}>
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <form className="commerce-form" onSubmit={(e) => void submit(e)} noValidate>
            <div className="commerce-form-body">
              <div className="commerce-form-grid">
                <FormField label="Name" required>
                  <input className="input" ref={nameRef} value={values.name} onChange={(e) => change('name', e.target.value)} />
                </FormField>
                <FormField label="SKU" required>
                  <input className="input" value={values.sku} onChange={(e) => change('sku', e.target.value)} />
                </FormField>
                <FormField label="Category">
                  <input className="input" value={values.category} onChange={(e) => change('category', e.target.value)} />
                </FormField>
                <FormField label="Availability">
                  <select className="input" value={values.availability} onChange={(e) => change('availability', e.target.value)}>
                    {AVAILABILITIES.map((a: Availability) => (
                      <option key={a} value={a}>
                        {AVAILABILITY_LABELS[a]}
                      </option>
                    ))}
                  </select>
                </FormField>
                <FormField label="Price">
                  <input className="input" type="number" min={0} step="0.01" value={values.price} onChange={(e) => change('price', Number(e.target.value))} />
                </FormField>
                <FormField label="Stock">
                  <input className="input" type="number" min={0} step={1} value={values.stock} onChange={(e) => change('stock', Number(e.target.value))} />
                </FormField>
              </div>
              <FormField label="Description">
                <textarea className="input" rows={3} value={values.description} onChange={(e) => change('description', e.target.value)} />
              </FormField>
              <fieldset className="commerce-form-set">
                <legend>Catalogue membership</legend>
                <div className="commerce-checks">
                  {catalogues.map((c) => (
                    <label key={c.id}>
                      <input type="checkbox" checked={values.catalogueIds.includes(c.id)} onChange={() => toggleCatalogue(c.id)} />
                      {c.name}
                    </label>
                  ))}
                </div>
              </fieldset>
              <fieldset className="commerce-form-set">
                <legend>Variants</legend>
                <div className="commerce-row">
                  <input
                    className="input"
                    aria-label="Variant"
                    placeholder="Variant as name|sku|price|stock"
                    value={line}
                    onChange={(e) => setLine(e.target.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        addVariant();
                      }
                    }}
                  />
                  <button type="button" className="btn btn-secondary" onClick={addVariant}>
                    Add variant
                  </button>
                </div>
                {lineProblem ? (
                  <p className="commerce-form-failure" role="alert">
                    {lineProblem}
                  </p>
                ) : null}
                <ul className="commerce-list">
                  {values.variants.map((v, i) => (
                    <li key={`${v.sku}-${i}`} className="commerce-list-item">
                      <span className="grow">{v.name}</span>
                      <span className="commerce-mono">{v.sku}</span>
                      <span>{`${v.stock} units`}</span>
                      <button
                        type="button"
                        className="icon-btn"
                        aria-label={`Remove variant ${v.name}`}
                        onClick={() => change('variants', values.variants.filter((_, k) => k !== i))}
                      >
                        <X size={14} aria-hidden="true" />
                      </button>
                    </li>
                  ))}
                </ul>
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
                {saving ? 'Saving' : 'Save product'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
