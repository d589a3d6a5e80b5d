import * as Dialog from '@radix-ui/react-dialog';
import { useId, useState } from 'react';
import { toast } from 'sonner';
import { FLAG_KEY_HINT, flagService, validFlagKey, type FlagClassification } from '../flags';
import { failureMessage, REASON_MAX, reasonLength } from '../rules';

type Draft = { key: string; name: string; description: string; classification: FlagClassification; enabled: boolean; rollout: number; reason: string };
const EMPTY: Draft = { key: '', name: '', description: '', classification: 'normal', enabled: false, rollout: 0, reason: '' };

export function createReady(d: Draft, busy: boolean): boolean {
  return !busy && validFlagKey(d.key) && d.name.trim() !== '' && reasonLength(d.reason) >= 10;
}

function CreateFlagForm({ onClose, onCreated }: { onClose: () => void; onCreated: () => void }) {
  const [d, setDraft] = useState<Draft>(EMPTY);
  const [busy, setBusy] = useState(false);
  const id = useId();
  const set = (change: Partial<Draft>) => setDraft((current) => ({ ...current, ...change }));
  const submit = async () => {
    setBusy(true);
    try {
      await flagService.createFeatureFlag({
        key: d.key,
        name: d.name.trim(),
        description: d.description.trim(),
        classification: d.classification,
        enabled: d.enabled,
        rollout_percentage: d.rollout,
        reason: d.reason.trim(),
      });
      toast.success('Feature flag created.');
      onCreated();
      onClose();
    } catch (failure) {
      toast.error(failureMessage(failure, 'Could not create that flag.'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="platform-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (createReady(d, busy)) void submit();
      }}
    >
      <label className="form-field-label" htmlFor={`${id}-key`}>
        Key
      </label>
      <input id={`${id}-key`} className="input" required placeholder="ai_copilot_v2" value={d.key} aria-describedby={`${id}-key-hint`} onChange={(e) => set({ key: e.target.value.trim() })} />
      {d.key && !validFlagKey(d.key) ? (
        <p id={`${id}-key-hint`} className="platform-hint">
          {FLAG_KEY_HINT}
        </p>
      ) : null}
      <label className="form-field-label" htmlFor={`${id}-name`}>
        Name
      </label>
      <input id={`${id}-name`} className="input" required placeholder="AI Copilot V2" value={d.name} onChange={(e) => set({ name: e.target.value })} />
      <label className="form-field-label" htmlFor={`${id}-description`}>
        Description
      </label>
      <textarea id={`${id}-description`} className="input" rows={2} value={d.description} onChange={(e) => set({ description: e.target.value })} />
      <label className="form-field-label" htmlFor={`${id}-class`}>
        Classification
      </label>
      <select id={`${id}-class`} className="input" value={d.classification} onChange={(e) => set({ classification: e.target.value === 'operational' ? 'operational' : 'normal' })}>
        <option value="normal">Normal (product rollout)</option>
        <option value="operational">Operational (emergency kill-switch)</option>
      </select>
      <label className="platform-check">
        <input type="checkbox" checked={d.enabled} onChange={(e) => set({ enabled: e.target.checked })} /> Enabled globally
      </label>
      <label className="form-field-label" htmlFor={`${id}-rollout`}>
        Rollout %
      </label>
      <input id={`${id}-rollout`} className="input" type="number" min={0} max={100} value={d.rollout} onChange={(e) => set({ rollout: Number(e.target.value) })} />
      <label className="form-field-label" htmlFor={`${id}-reason`}>
        Reason for creating this flag
      </label>
      <textarea id={`${id}-reason`} className="input" rows={2} required maxLength={REASON_MAX} value={d.reason} onChange={(e) => set({ reason: e.target.value })} />
      <div className="confirm-actions">
        <Dialog.Close className="btn btn-secondary" disabled={busy}>
          Cancel
        </Dialog.Close>
        <button type="submit" className="btn btn-primary" disabled={!createReady(d, busy)}>
          {busy ? 'Creating...' : 'Create flag'}
        </button>
      </div>
    </form>
  );
}

/** Opening the dialog starts every field afresh. */
export function CreateFlagDialog({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: () => void }) {
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">
          <Dialog.Title className="confirm-title">Create feature flag</Dialog.Title>
          <Dialog.Description className="confirm-description">Server-authoritative: both the desktop and the backend evaluate this flag independently.</Dialog.Description>
          {open ? <CreateFlagForm onClose={onClose} onCreated={onCreated} /> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
