import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, useState, type FormEvent, type ReactNode, type RefObject } from 'react';
import { FormField } from '../../../ui/FormField';
import { RelativeTime } from '../../../ui/RelativeTime';
import { Badge } from './Badge';
import { TRIGGER_TYPES, type AutomationExecution, type DryRunResult } from '../model';
import { executionDuration } from '../rules';
import './engagement.css';

function Shell({
  title,
  subtitle,
  initialFocus,
  onClose,
  children,
}: {
  title: string;
  subtitle?: ReactNode;
  initialFocus?: RefObject<HTMLElement | null>;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="eng-veil" />
        <Dialog.Content
          className="eng-dialog"
          {...(subtitle ? {} : { 'aria-describedby': undefined })}
          onOpenAutoFocus={(e) => {
            if (!initialFocus?.current) return;
            e.preventDefault();
            initialFocus.current.focus();
          }}
        >
          <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8 }}>
            <div>
              <Dialog.Title asChild>
                <h2>{title}</h2>
              </Dialog.Title>
              {subtitle ? <Dialog.Description asChild>{subtitle}</Dialog.Description> : null}
            </div>
            <Dialog.Close className="icon-btn" aria-label="Close dialog">
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </div>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export type CreateValues = { name: string; description: string; trigger: string };
export const EMPTY_CREATE: CreateValues = { name: '', description: '', trigger: 'customer_created' };

export function CreateAutomationDialog({ onClose, onCreate }: { onClose: () => void; onCreate: (v: CreateValues) => Promise<void> }) {
  const [values, setValues] = useState<CreateValues>(EMPTY_CREATE);
  const nameRef = useRef<HTMLInputElement>(null);
  const [error, setError] = useState<string>();
  const [creating, setCreating] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (values.name.trim() === '') {
      setError('Name is required.');
      return;
    }
    setCreating(true);
    setError(undefined);
    try {
      await onCreate({ name: values.name.trim(), description: values.description.trim(), trigger: values.trigger });
      setValues(EMPTY_CREATE);
      onClose();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to create automation.');
    } finally {
      setCreating(false);
    }
  };
  return (
    <Shell
      title="Create automation draft"
      initialFocus={nameRef}
      subtitle={<p className="eng-muted">Define a trigger type to get started. Conditions and actions can be configured after saving the draft.</p>}
      onClose={onClose}
    >
      <form className="eng-panel-main" onSubmit={(e) => void submit(e)} noValidate>
        {error ? (
          <p className="alert" role="alert">
            {error}
          </p>
        ) : null}
        <FormField label="Name" required>
          <input
            ref={nameRef}
            className="input"
            placeholder="e.g. Create follow-up task on new customer"
            value={values.name}
            onChange={(e) => setValues((v) => ({ ...v, name: e.target.value }))}
          />
        </FormField>
        <FormField label="Trigger">
          <select className="input" value={values.trigger} onChange={(e) => setValues((v) => ({ ...v, trigger: e.target.value }))}>
            {TRIGGER_TYPES.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label="Description" hint="Optional: describe what this automation does.">
          <textarea
            className="input eng-textarea"
            rows={3}
            placeholder="When a new customer is created, create a follow-up task."
            value={values.description}
            onChange={(e) => setValues((v) => ({ ...v, description: e.target.value }))}
          />
        </FormField>
        <div className="eng-actions" style={{ justifyContent: 'flex-end' }}>
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary" disabled={creating || values.name.trim() === ''}>
            {creating ? 'Creating…' : 'Create draft'}
          </button>
        </div>
      </form>
    </Shell>
  );
}

export function DryRunDialog({ name, result, error, onClose }: { name: string; result?: DryRunResult; error?: string; onClose: () => void }) {
  return (
    <Shell title={`Dry run: ${name}`} subtitle={<p className="eng-warning-text">No production records were changed</p>} onClose={onClose}>
      {error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : result ? (
        <div className="eng-panel-main">
          <p>
            Trigger matched: <Badge status={result.matched ? 'success' : 'neutral'} label={result.matched ? 'Yes' : 'No'} />
          </p>
          {result.actions_would_execute.length > 0 ? (
            <div>
              <p>Actions that would execute:</p>
              <ul className="eng-history">
                {result.actions_would_execute.map((a) => (
                  <li key={a}>✓ {a}</li>
                ))}
              </ul>
            </div>
          ) : null}
          {result.validation_errors.length > 0 ? (
            <div className="eng-error-text">
              <p>Validation errors:</p>
              <ul className="eng-history">
                {result.validation_errors.map((e) => (
                  <li key={e}>• {e}</li>
                ))}
              </ul>
            </div>
          ) : null}
        </div>
      ) : (
        <p className="eng-muted">Running…</p>
      )}
      <button type="button" className="btn btn-secondary" style={{ width: '100%' }} onClick={onClose}>
        Close
      </button>
    </Shell>
  );
}

export function HistoryDialog({
  name,
  loading,
  error,
  items,
  onClose,
}: {
  name: string;
  loading: boolean;
  error?: string;
  items: AutomationExecution[];
  onClose: () => void;
}) {
  return (
    <Shell title="Execution history" subtitle={<p className="eng-muted">{name}</p>} onClose={onClose}>
      {loading ? (
        <p className="eng-muted">Loading executions…</p>
      ) : error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : items.length === 0 ? (
        <p>
          <strong>No executions yet</strong> <span className="eng-muted">This automation has not been triggered yet.</span>
        </p>
      ) : (
        <ul className="eng-history">
          {items.map((e) => {
            const duration = executionDuration(e.started_at, e.finished_at);
            return (
              <li key={e.id}>
                <Badge status={e.status === 'succeeded' ? 'success' : e.status} label={e.status} size="small" />
                <span>{e.safe_error_summary ?? 'Completed'}</span>
                <span className="eng-muted">
                  <RelativeTime value={e.started_at} />
                </span>
                {duration ? <span className="eng-muted">{duration}</span> : null}
              </li>
            );
          })}
        </ul>
      )}
    </Shell>
  );
}
