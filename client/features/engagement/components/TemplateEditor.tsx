import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { labelOf, TEMPLATE_CATEGORIES, type MessageTemplate, type TemplateValues } from '../model';
import { positionalPlaceholders, templateValuesOf, validateTemplate, variableNames } from '../rules';
import './engagement.css';

const EDITABLE_STATUSES = [
  { value: 'draft', label: 'Draft' },
  { value: 'approved_mock', label: 'Active' },
];

export function TemplateEditor({ template, onClose }: { template?: MessageTemplate; onClose: () => void }) {
  const nameRef = useRef<HTMLInputElement>(null);
  const [values, setValues] = useState<TemplateValues>(() => templateValuesOf(template));
  const [problem, setProblem] = useState<{ field: string; message: string }>();
  const [saving, setSaving] = useState(false);
  const change = (key: keyof TemplateValues, value: string) => setValues((v) => ({ ...v, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const found = validateTemplate(values);
    setProblem(found);
    if (found) return;
    setSaving(true);
    try {
      const st = useAppStore.getState();
      if (template) await st.updateTemplate(template.id, values);
      else await st.createTemplate(values);
      onClose();
    } catch {
      setProblem({ field: '', message: 'The template could not be saved. Refresh and try again.' });
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !saving && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="eng-veil" />
        <Dialog.Content
          className="eng-panel"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            nameRef.current?.focus();
          }}
        >
          <header className="eng-panel-head">
            <div>
              <Dialog.Title className="eng-panel-title">{template ? 'Edit template' : 'Create template'}</Dialog.Title>
              <Dialog.Description className="eng-muted">
                Internal broadcast templates only. Meta provider submission is not part of this surface.
              </Dialog.Description>
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close template editor">
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </header>
          <form className="eng-panel-form" onSubmit={(e) => void submit(e)} noValidate style={{ display: 'contents' }}>
            <div className="eng-panel-body">
              <div className="eng-panel-main">
                {problem ? (
                  <p className="alert" role="alert">
                    {problem.message}
                  </p>
                ) : null}
                <FormField label="Template name" required error={problem?.field === 'name' ? problem.message : null}>
                  <input ref={nameRef} className="input" placeholder="Order status update" value={values.name} onChange={(e) => change('name', e.target.value)} />
                </FormField>
                <FormField label="Category" required>
                  <select className="input" value={values.category} onChange={(e) => change('category', e.target.value)}>
                    {TEMPLATE_CATEGORIES.map((c) => (
                      <option key={c.value} value={c.value}>
                        {c.label}
                      </option>
                    ))}
                  </select>
                </FormField>
                <FormField label="Language" required hint="Use a language code such as en or en-KE.">
                  <input className="input" placeholder="en" value={values.language} onChange={(e) => change('language', e.target.value)} />
                </FormField>
                <FormField label="Body" required hint="Use neutral variables like {{1}} or {{customer_name}}. Do not paste scripts or HTML.">
                  <textarea
                    className="input eng-textarea"
                    rows={8}
                    placeholder="Hello {{1}}, your order {{2}} is ready for review."
                    value={values.body}
                    onChange={(e) => change('body', e.target.value)}
                  />
                </FormField>
                <FormField label="Variable names" hint="Comma-separated, unique, and non-executable.">
                  <input className="input" placeholder="customer_name, order_number" value={values.variables} onChange={(e) => change('variables', e.target.value)} />
                </FormField>
                <FormField label="Internal status">
                  <select className="input" value={values.status} onChange={(e) => change('status', e.target.value)}>
                    {EDITABLE_STATUSES.map((s) => (
                      <option key={s.value} value={s.value}>
                        {s.label}
                      </option>
                    ))}
                  </select>
                </FormField>
              </div>
              <div className="eng-panel-side">
                <div className="eng-side-card">
                  <h3>Preview</h3>
                  <p className="eng-preview">{values.body || 'Template body preview appears here.'}</p>
                  <p className="eng-muted">Preview uses only the template content you entered. It is not a delivered WhatsApp message.</p>
                </div>
                <div className="eng-side-card">
                  <h3>Validation</h3>
                  <dl className="eng-dl">
                    <dt>Category</dt>
                    <dd>
                      <span className="eng-chip">{labelOf(TEMPLATE_CATEGORIES, values.category)}</span>
                    </dd>
                    <dt>Variables</dt>
                    <dd>{variableNames(values.variables).length}</dd>
                    <dt>Positional</dt>
                    <dd>{positionalPlaceholders(values.body)}</dd>
                    <dt>Provider</dt>
                    <dd>Not managed</dd>
                  </dl>
                </div>
              </div>
            </div>
            <footer className="eng-panel-foot">
              <button type="button" className="btn btn-secondary" onClick={onClose} disabled={saving}>
                Cancel
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving}>
                {saving ? 'Saving...' : template ? 'Save changes' : 'Create template'}
              </button>
            </footer>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
