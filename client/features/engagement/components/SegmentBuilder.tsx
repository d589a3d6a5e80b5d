import * as Dialog from '@radix-ui/react-dialog';
import { Plus, Trash2, X } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { RULE_FIELDS, RULE_OPERATORS, type Segment, type SegmentValues } from '../model';
import { ruleText, validateSegment } from '../rules';
import './engagement.css';

export function SegmentBuilder({ segment, onClose }: { segment?: Segment; onClose: () => void }) {
  const counter = useRef(0);
  const nameRef = useRef<HTMLInputElement>(null);
  const [values, setValues] = useState<SegmentValues>(() => ({
    name: segment?.name ?? '',
    description: segment?.description ?? '',
    rules: segment?.rules.map((r) => ({ ...r })) ?? [],
  }));
  const [problem, setProblem] = useState<string>();
  const [saving, setSaving] = useState(false);

  const setRule = (index: number, key: 'field' | 'operator' | 'value', value: string) =>
    setValues((v) => ({ ...v, rules: v.rules.map((r, i) => (i === index ? { ...r, [key]: value } : r)) }));
  const addRule = () => {
    counter.current += 1;
    setValues((v) => ({ ...v, rules: [...v.rules, { id: `new-rule-${counter.current}`, field: 'tag', operator: 'equals', value: '' }] }));
  };
  const removeRule = (index: number) => setValues((v) => ({ ...v, rules: v.rules.filter((_, i) => i !== index) }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const found = validateSegment(values);
    setProblem(found);
    if (found) return;
    setSaving(true);
    try {
      const st = useAppStore.getState();
      if (segment) await st.updateSegment(segment.id, values);
      else await st.createSegment(values);
      onClose();
    } catch (error) {
      // The server names rules that match nobody; other failures get the general message.
      const detail = error instanceof Error && 'detail' in error ? String((error as { detail: unknown }).detail) : '';
      setProblem(detail.startsWith('No customers match') ? detail : 'The segment could not be saved. Refresh and try again.');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="eng-veil" />
        <Dialog.Content
          className="eng-panel is-wide"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            nameRef.current?.focus();
          }}
        >
          <header className="eng-panel-head">
            <div>
              <Dialog.Title className="eng-panel-title">{segment ? 'Edit segment' : 'Create segment'}</Dialog.Title>
              <Dialog.Description className="eng-muted">
                Dynamic audience rules are evaluated by the backend. The browser never runs raw expressions.
              </Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close segment builder">
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <form onSubmit={(e) => void submit(e)} noValidate style={{ display: 'contents' }}>
            <div className="eng-panel-body">
              <div className="eng-panel-main">
                {problem ? (
                  <p className="alert" role="alert">
                    {problem}
                  </p>
                ) : null}
                <FormField label="Segment name" required>
                  <input
                    ref={nameRef}
                    className="input"
                    placeholder="High value customers"
                    value={values.name}
                    onChange={(e) => setValues((v) => ({ ...v, name: e.target.value }))}
                  />
                </FormField>
                <FormField label="Description">
                  <textarea
                    className="input eng-textarea"
                    rows={3}
                    placeholder="Optional internal description for this audience."
                    value={values.description}
                    onChange={(e) => setValues((v) => ({ ...v, description: e.target.value }))}
                  />
                </FormField>
                <section className="eng-section" aria-labelledby="seg-rules">
                  <h2 id="seg-rules">Match all rules</h2>
                  <p className="eng-muted">Fields and operators are selected from the backend-supported rule schema.</p>
                  {values.rules.length === 0 ? (
                    <p className="eng-muted">No rules selected. The saved segment will match all customers the backend is allowed to evaluate.</p>
                  ) : null}
                  {values.rules.map((r, i) => (
                    <div className="eng-rule" key={r.id}>
                      <select className="input" aria-label={`Rule ${i + 1} field`} value={r.field} onChange={(e) => setRule(i, 'field', e.target.value)}>
                        {RULE_FIELDS.map((f) => (
                          <option key={f.value} value={f.value}>
                            {f.label}
                          </option>
                        ))}
                      </select>
                      <select className="input" aria-label={`Rule ${i + 1} operator`} value={r.operator} onChange={(e) => setRule(i, 'operator', e.target.value)}>
                        {RULE_OPERATORS.map((o) => (
                          <option key={o.value} value={o.value}>
                            {o.label}
                          </option>
                        ))}
                      </select>
                      <input className="input" aria-label={`Rule ${i + 1} value`} placeholder="Value" value={r.value} onChange={(e) => setRule(i, 'value', e.target.value)} />
                      <button type="button" className="icon-btn" aria-label={`Remove rule ${i + 1}`} onClick={() => removeRule(i)}>
                        <Trash2 size={15} aria-hidden="true" />
                      </button>
                    </div>
                  ))}
                  <div>
                    <button type="button" className="btn btn-secondary" onClick={addRule}>
                      <Plus size={15} aria-hidden="true" />
                      Add rule
                    </button>
                  </div>
                </section>
              </div>
              <div className="eng-panel-side">
                <div className="eng-side-card">
                  <h3>Audience estimate</h3>
                  <strong>{segment?.estimatedCount !== undefined ? segment.estimatedCount.toLocaleString('en-KE') : 'Unavailable until saved'}</strong>
                  <p className="eng-muted">Estimates are calculated server-side after validation. The UI does not fabricate membership.</p>
                </div>
                <div className="eng-side-card">
                  <h3>Rule schema</h3>
                  <p>{`${values.rules.length} rule${values.rules.length === 1 ? '' : 's'}`}</p>
                  <ul className="eng-timeline">
                    {values.rules.slice(0, 5).map((r) => (
                      <li key={r.id}>{ruleText({ ...r, value: r.value || 'N/A' })}</li>
                    ))}
                  </ul>
                  {values.rules.length > 5 ? <p>{`+${values.rules.length - 5} more`}</p> : null}
                </div>
              </div>
            </div>
            <footer className="eng-panel-foot">
              <button type="button" className="btn btn-secondary" onClick={onClose} disabled={saving}>
                Cancel
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving}>
                {saving ? 'Saving...' : segment ? 'Save segment' : 'Create segment'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
