import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import '../../shared/commerce.css';
import type { Product } from '../model';
import { fillFromPaste, variantChanges } from '../rules';

type Field = 'price' | 'stock';
const FIELDS: readonly Field[] = ['price', 'stock'];
type Cells = Record<string, string>;
type Pos = { r: number; c: number };
const HISTORY = 19;
const key = (id: string, f: Field) => `variants.${id}.${f}`;

/** Spreadsheet-like editing of variant prices and stock: ranges, copy, paste, undo. */
export function BulkVariantEditor({ product, onClose }: { product: Product; onClose: () => void }) {
  const save = useAppStore((s) => s.bulkUpdateVariantPrices);
  const [cells, setCells] = useState<Cells>(() =>
    Object.fromEntries(product.variants.flatMap((v) => [[key(v.id, 'price'), String(v.price)], [key(v.id, 'stock'), String(v.stock)]])),
  );
  const [undo, setUndo] = useState<Cells[]>([]);
  const [redo, setRedo] = useState<Cells[]>([]);
  const [anchor, setAnchor] = useState<Pos>({ r: 0, c: 0 });
  const [end, setEnd] = useState<Pos>({ r: 0, c: 0 });
  const [message, setMessage] = useState<string>();
  const [saving, setSaving] = useState(false);
  const editStart = useRef<Cells | undefined>(undefined);
  const rows = product.variants;

  const commit = (next: Cells, before: Cells = cells) => {
    setUndo((u) => [...u, before].slice(-HISTORY));
    setRedo([]);
    setCells(next);
  };
  const range = () => {
    const r0 = Math.min(anchor.r, end.r), r1 = Math.max(anchor.r, end.r);
    const c0 = Math.min(anchor.c, end.c), c1 = Math.max(anchor.c, end.c);
    const out: string[] = [];
    for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) out.push(key(rows[r]!.id, FIELDS[c]!));
    return out;
  };
  const inRange = (r: number, c: number) =>
    r >= Math.min(anchor.r, end.r) && r <= Math.max(anchor.r, end.r) && c >= Math.min(anchor.c, end.c) && c <= Math.max(anchor.c, end.c);

  const onKeyDown = (e: KeyboardEvent) => {
    const mod = e.ctrlKey || e.metaKey;
    if (mod && e.key.toLowerCase() === 'z') {
      e.preventDefault();
      if (e.shiftKey) {
        const next = redo.at(-1);
        if (next) {
          setRedo((r) => r.slice(0, -1));
          setUndo((u) => [...u, cells].slice(-HISTORY));
          setCells(next);
        }
      } else {
        const prev = undo.at(-1);
        if (prev) {
          setUndo((u) => u.slice(0, -1));
          setRedo((r) => [...r, cells]);
          setCells(prev);
        }
      }
      return;
    }
    const move = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] }[e.key];
    if (move && (e.target as HTMLElement).tagName !== 'INPUT') {
      e.preventDefault();
      const next = { r: Math.max(0, Math.min(rows.length - 1, anchor.r + move[0]!)), c: Math.max(0, Math.min(1, anchor.c + move[1]!)) };
      if (e.shiftKey && move[0] !== 0) setEnd({ r: next.r, c: end.c });
      else {
        setAnchor(next);
        setEnd(next);
      }
    }
  };
  const onCopy = (e: ClipboardEvent) => {
    if ((e.target as HTMLElement).tagName === 'INPUT' && anchor.r === end.r && anchor.c === end.c) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', range().map((k) => cells[k] ?? '').join('\t'));
  };
  const onPaste = (e: ClipboardEvent) => {
    const text = e.clipboardData.getData('text/plain');
    const keys = range();
    if (keys.length <= 1 && !text.includes('\t')) return;
    e.preventDefault();
    const values = fillFromPaste(keys.length, text);
    if (values.some((v) => v.trim() !== '' && !Number.isFinite(Number(v)))) return;
    const next = { ...cells };
    keys.forEach((k, i) => (next[k] = values[i]!.trim()));
    commit(next);
  };

  const submit = async () => {
    const outcome = variantChanges(rows.map((v) => ({ variant: v, price: cells[key(v.id, 'price')] ?? '', stock: cells[key(v.id, 'stock')] ?? '' })));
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
        <Dialog.Content className="commerce-dialog">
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
            <div className="commerce-grid-wrap">
              <table
                className="commerce-grid"
                role="grid"
                aria-label="Variant prices and stock"
                onKeyDown={onKeyDown}
                onCopy={onCopy}
                onPaste={onPaste}
              >
                <thead>
                  <tr>
                    <th style={{ width: 220 }}>Variant</th>
                    <th style={{ width: 160 }}>{`Price (${product.currency})`}</th>
                    <th style={{ width: 140 }}>Stock</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((v, r) => (
                    <tr key={v.id}>
                      <th scope="row">
                        <div>{v.name}</div>
                        <div className="commerce-mono commerce-muted">{v.sku}</div>
                      </th>
                      {FIELDS.map((f, c) => (
                        <td key={f} className={inRange(r, c) ? 'is-selected' : undefined}>
                          <input
                            type="number"
                            min={0}
                            placeholder={f === 'price' ? '0.00' : '0'}
                            aria-label={`${f === 'price' ? 'Price' : 'Stock'} of ${v.name}`}
                            value={cells[key(v.id, f)] ?? ''}
                            onMouseDown={(e) => {
                              if (e.shiftKey) setEnd({ r, c });
                              else {
                                setAnchor({ r, c });
                                setEnd({ r, c });
                              }
                            }}
                            onMouseEnter={(e) => e.buttons === 1 && setEnd({ r, c })}
                            onFocus={() => (editStart.current = cells)}
                            onBlur={() => {
                              const before = editStart.current;
                              editStart.current = undefined;
                              if (before && before[key(v.id, f)] !== cells[key(v.id, f)]) {
                                setUndo((u) => [...u, before].slice(-HISTORY));
                                setRedo([]);
                              }
                            }}
                            onChange={(e) => setCells((all) => ({ ...all, [key(v.id, f)]: e.target.value }))}
                          />
                        </td>
                      ))}
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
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
