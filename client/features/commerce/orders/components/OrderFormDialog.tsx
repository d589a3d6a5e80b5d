import * as Dialog from '@radix-ui/react-dialog';
import { Plus, Trash2, X } from 'lucide-react';
import { useMemo, useState, type FormEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';
import { capitalised } from '../../shared/badges';
import '../../shared/commerce.css';
import { wholeUnitMoney } from '../../shared/money';
import { customerFullName, storedCustomers } from '../../shared/related';
import { FULFILLMENT_STATUSES, ORDER_STATUSES, PAYMENT_STATUSES, type Option, type Order, type OrderFormValues } from '../model';
import { addLine, formTotals, lineProblem, newOrderValues, orderValuesOf } from '../rules';

type Props = { order?: Order; onClose: () => void; onSaved?: (order: Order) => void };

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : 'Order could not be saved.';
}

/** Customers offered: those loaded for the form, plus any the store already holds. */
function useCustomerOptions(): Option[] {
  const options = useAppStore((s) => s.orderCustomerOptions);
  const stored = useAppStore(useShallow((s) => storedCustomers(s)));
  return useMemo(() => {
    const seen = new Map(options.map((o) => [o.id, o]));
    for (const c of stored) if (!seen.has(c.id)) seen.set(c.id, { id: c.id, name: customerFullName(c) || c.phone });
    return [...seen.values()];
  }, [options, stored]);
}

function StatusSelect({ label, value, values, onChange }: { label: string; value: string; values: readonly string[]; onChange: (v: string) => void }) {
  return (
    <FormField label={label}>
      <select className="input" value={value} onChange={(e) => onChange(e.target.value)}>
        {values.map((v) => (
          <option key={v} value={v}>
            {capitalised(v)}
          </option>
        ))}
      </select>
    </FormField>
  );
}

function numberOf(raw: string): number {
  return raw.trim() === '' ? Number.NaN : Number(raw);
}

export function OrderFormDialog({ order, onClose, onSaved }: Props) {
  const [values, setValues] = useState<OrderFormValues>(() => (order ? orderValuesOf(order) : newOrderValues()));
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string>();
  const products = useAppStore((s) => s.orderProductOptions);
  const agents = useAppStore((s) => s.orderAgents);
  const createOrder = useAppStore((s) => s.createOrder);
  const updateOrder = useAppStore((s) => s.updateOrder);
  const customers = useCustomerOptions();
  const [choice, setChoice] = useState('');
  const chosen = products.find((p) => p.id === choice) ?? products[0];
  const totals = formTotals(values);
  const change = <K extends keyof OrderFormValues>(key: K, value: OrderFormValues[K]) => setValues((v) => ({ ...v, [key]: value }));
  const changeLine = (id: string, part: 'quantity' | 'unitPrice', raw: string) =>
    change('items', values.items.map((l) => (l.id === id ? { ...l, [part]: numberOf(raw) } : l)));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const problem = values.customerId === '' ? 'Select a customer.' : lineProblem(values.items);
    if (problem) return setFailure(problem);
    setSaving(true);
    setFailure(undefined);
    try {
      const saved = order ? await updateOrder(order.id, values) : await createOrder(values);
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
        <Dialog.Content className="commerce-dialog">
          <header className="commerce-dialog-head">
            <div>
              <Dialog.Title className="commerce-dialog-title">{order ? `Edit ${order.orderNumber}` : 'Create order'}</Dialog.Title>
              <Dialog.Description className="commerce-dialog-subtitle">Commerce order</Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close order form" disabled={saving}>
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <form className="commerce-form" onSubmit={(e) => void submit(e)} noValidate>
            <div className="commerce-form-body">
              <div className="commerce-form-grid">
                <FormField label="Customer" required>
                  <select className="input" value={values.customerId} onChange={(e) => change('customerId', e.target.value)}>
                    <option value="">Select customer</option>
                    {customers.map((c) => (
                      <option key={c.id} value={c.id}>
                        {c.name}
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
                    {agents.map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.name}
                      </option>
                    ))}
                  </select>
                </FormField>
                <StatusSelect label="Order status" value={values.status} values={ORDER_STATUSES} onChange={(v) => change('status', v)} />
                <StatusSelect label="Payment" value={values.paymentStatus} values={PAYMENT_STATUSES} onChange={(v) => change('paymentStatus', v)} />
                <StatusSelect
                  label="Fulfillment"
                  value={values.fulfillmentStatus}
                  values={FULFILLMENT_STATUSES}
                  onChange={(v) => change('fulfillmentStatus', v)}
                />
                <FormField label="Delivery address">
                  <input className="input" value={values.deliveryAddress} onChange={(e) => change('deliveryAddress', e.target.value)} />
                </FormField>
              </div>
              <fieldset className="commerce-form-set">
                <legend>Line items</legend>
                <div className="commerce-row">
                  <select className="input" aria-label="Product" value={chosen?.id ?? ''} onChange={(e) => setChoice(e.target.value)}>
                    {products.map((p) => (
                      <option key={p.id} value={p.id}>
                        {`${p.name} - ${wholeUnitMoney(p.price)}`}
                      </option>
                    ))}
                  </select>
                  <button type="button" className="btn btn-secondary" disabled={!chosen} onClick={() => chosen && change('items', addLine(values.items, chosen))}>
                    <Plus size={14} aria-hidden="true" />
                    Add product
                  </button>
                </div>
                {values.items.map((l) => (
                  <div className="commerce-line-row" key={l.id}>
                    <span className="commerce-clip">{l.productName}</span>
                    <input
                      className="input"
                      type="number"
                      min={1}
                      step={1}
                      aria-label={`Quantity of ${l.productName}`}
                      value={Number.isNaN(l.quantity) ? '' : l.quantity}
                      onChange={(e) => changeLine(l.id, 'quantity', e.target.value)}
                    />
                    <input
                      className="input"
                      type="number"
                      min={0}
                      step="0.01"
                      aria-label={`Unit price of ${l.productName}`}
                      value={Number.isNaN(l.unitPrice) ? '' : l.unitPrice}
                      onChange={(e) => changeLine(l.id, 'unitPrice', e.target.value)}
                    />
                    <span className="commerce-mono">{wholeUnitMoney((l.quantity || 0) * (l.unitPrice || 0))}</span>
                    <button
                      type="button"
                      className="icon-btn"
                      aria-label={`Remove ${l.productName}`}
                      onClick={() => change('items', values.items.filter((x) => x.id !== l.id))}
                    >
                      <Trash2 size={14} aria-hidden="true" />
                    </button>
                  </div>
                ))}
              </fieldset>
              <div className="commerce-form-grid">
                <FormField label="Discount">
                  <input className="input" type="number" min={0} value={values.discount} onChange={(e) => change('discount', Number(e.target.value))} />
                </FormField>
                <FormField label="Delivery fee">
                  <input className="input" type="number" min={0} value={values.deliveryFee} onChange={(e) => change('deliveryFee', Number(e.target.value))} />
                </FormField>
              </div>
              <dl className="commerce-totals" aria-label="Order totals">
                <dt>Subtotal</dt>
                <dd>{wholeUnitMoney(totals.subtotal)}</dd>
                <dt>Discount</dt>
                <dd>{wholeUnitMoney(totals.discount)}</dd>
                <dt>Delivery</dt>
                <dd>{wholeUnitMoney(totals.delivery)}</dd>
                <dt className="is-total">Total</dt>
                <dd className="is-total">{wholeUnitMoney(totals.total)}</dd>
              </dl>
              <FormField label="Internal note">
                <textarea className="input" rows={3} value={values.note} onChange={(e) => change('note', e.target.value)} />
              </FormField>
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
                {saving ? 'Saving' : 'Save order'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
