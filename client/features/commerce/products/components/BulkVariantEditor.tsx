import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useState } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { DataGrid } from '../../../../ui/DataGrid/DataGrid';
import type { DataGridColumn, GridValue, GridValues } from '../../../../ui/DataGrid/types';
import '../../shared/commerce.css';
import type { Product, ProductVariant } from '../model';
import { variantChanges } from '../rules';

const rowPath = (v: ProductVariant) => `variants.${v.id}`;

function initialValues(product: Product): GridValues {
  return Object.fromEntries(
    product.variants.flatMap((v) => [
      [`${rowPath(v)}.price`, v.price],
      [`${rowPath(v)}.stock`, v.stock],
    ]),
  );
}

function columnsFor(product: Product): DataGridColumn<ProductVariant>[] {
  return [
    {
      id: 'variant',
      header: 'Variant',
      width: 220,
      render: (v) => (
        <>
          <span className="commerce-grid-name">{v.name}</span>
          <span className="commerce-mono commerce-muted">{v.sku}</span>
        </>
      ),
    },
    { id: 'price', header: `Price (${product.currency})`, field: 'price', type: 'number', width: 160, placeholder: '0.00', cellLabel: (v) => `Price of ${v.name}` },
    { id: 'stock', header: 'Stock', field: 'stock', type: 'number', width: 140, placeholder: '0', cellLabel: (v) => `Stock of ${v.name}` },
  ];
}

const asText = (value: GridValue | undefined) => (value === null || value === undefined ? '' : String(value));

/** Spreadsheet-like editing of variant prices and stock, saved as one bulk update. */
export function BulkVariantEditor({ product, onClose }: { product: Product; onClose: () => void }) {
  const save = useAppStore((s) => s.bulkUpdateVariantPrices);
  const [values, setValues] = useState<GridValues>(() => initialValues(product));
  const [columns] = useState(() => columnsFor(product));
  const [message, setMessage] = useState<string>();
  const [saving, setSaving] = useState(false);

  const submit = async () => {
    const rows = product.variants.map((v) => ({
      variant: v,
      price: asText(values[`${rowPath(v)}.price`]),
      stock: asText(values[`${rowPath(v)}.stock`]),
    }));
    const outcome = variantChanges(rows);
    if (outcome.message) return setMessage(outcome.message);
    setSaving(true);
    setMessage(undefined);
    try {
      await save(product.id, outcome.changes);
      onClose();
    } catch {
      setMessage('Failed to update variants. Please try again.');
      setSaving(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="commerce-veil" />
        <Dialog.Content
          className="commerce-dialog"
          // Escape inside a cell editor restores the cell; it does not close the dialog.
          onEscapeKeyDown={(e) => (e.target as HTMLElement).closest('[data-datagrid-editor]') && e.preventDefault()}
        >
          <header className="commerce-dialog-head">
            <div>
              <Dialog.Title className="commerce-dialog-title">{`Bulk edit variants: ${product.name}`}</Dialog.Title>
              <Dialog.Description className="commerce-dialog-subtitle">
                Click a cell to select it, drag to select a range, and use copy/paste (Ctrl+C / Ctrl+V), drag-to-fill, or Ctrl+Z to undo.
              </Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close bulk editor" disabled={saving}>
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <div className="commerce-form-body">
            {message ? (
              <div className="commerce-banner" role="alert">
                <span>{message}</span>
                <button type="button" className="icon-btn" aria-label="Dismiss message" onClick={() => setMessage(undefined)}>
                  <X size={14} aria-hidden="true" />
                </button>
              </div>
            ) : null}
            <DataGrid
              label="Variant prices and stock"
              rows={product.variants}
              rowKey={(v) => v.id}
              rowPath={rowPath}
              columns={columns}
              values={values}
              onValuesChange={setValues}
            />
          </div>
          <footer className="commerce-form-foot">
            <button type="button" className="btn btn-secondary" disabled={saving} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="btn btn-primary" disabled={saving} onClick={() => void submit()}>
              {saving ? 'Saving…' : 'Save changes'}
            </button>
          </footer>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
