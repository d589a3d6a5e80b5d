import * as Dialog from '@radix-ui/react-dialog';
import { useId, useState } from 'react';
import { toast } from 'sonner';
import { archiveAction, globalSwitchAction, removeTargetAction, rolloutAction } from '../flagActions';
import { flagService, type FeatureFlag, type FlagTargetType } from '../flags';
import { failureMessage, formatDateTime, reasonLength } from '../rules';
import type { GuardedAction } from '../useGuardedAction';
import { Tone } from './ConsoleBits';

const TYPE_LABEL: Record<FlagTargetType, string> = { workspace: 'Workspace', user: 'User', platform_role: 'Platform role' };

function AddTargetForm({ flag, onAdded }: { flag: FeatureFlag; onAdded: () => void }) {
  const id = useId();
  const [type, setType] = useState<FlagTargetType>('workspace');
  const [targetId, setTargetId] = useState('');
  const [enabled, setEnabled] = useState(true);
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const ready = !busy && targetId !== '' && reasonLength(reason) >= 10;
  const add = async () => {
    setBusy(true);
    try {
      await flagService.addFeatureFlagTarget(flag.id, { target_type: type, target_id: targetId, enabled }, reason.trim());
      toast.success('Target override added.');
      onAdded();
    } catch (failure) {
      toast.error(failureMessage(failure, 'Could not add that target.'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="platform-inline-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) void add();
      }}
    >
      <select className="input" aria-label="Target type" value={type} onChange={(e) => setType(e.target.value as FlagTargetType)}>
        <option value="workspace">Workspace</option>
        <option value="user">User</option>
        <option value="platform_role">Platform role</option>
      </select>
      <input className="input" aria-label="Target id" id={`${id}-target`} placeholder={type === 'platform_role' ? 'e.g. security_admin' : 'UUID'} value={targetId} onChange={(e) => setTargetId(e.target.value.trim())} />
      <select className="input" aria-label="Override value" value={enabled ? 'enabled' : 'disabled'} onChange={(e) => setEnabled(e.target.value === 'enabled')}>
        <option value="enabled">Enabled</option>
        <option value="disabled">Disabled</option>
      </select>
      <input className="input" aria-label="Reason for this override" placeholder="Reason for this override..." value={reason} onChange={(e) => setReason(e.target.value)} />
      <button type="submit" className="btn btn-secondary btn-sm" disabled={!ready}>
        Add target
      </button>
    </form>
  );
}

function EvaluatePreview({ flag }: { flag: FeatureFlag }) {
  const [organizationId, setOrganizationId] = useState('');
  const [userId, setUserId] = useState('');
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<{ enabled: boolean; reason: string }>();
  const evaluate = async () => {
    setBusy(true);
    try {
      setAnswer(await flagService.evaluateFeatureFlag(flag.id, { organizationId, userId }));
    } catch (failure) {
      toast.error(failureMessage(failure, 'Could not evaluate this flag.'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="platform-drawer-part" aria-label="Evaluate preview">
      <h3>Evaluate preview</h3>
      <p className="platform-panel-description">Preview how this flag resolves for a specific workspace or user.</p>
      <div className="platform-inline-form">
        <input className="input" aria-label="Workspace UUID (optional)" placeholder="Workspace UUID (optional)" value={organizationId} onChange={(e) => setOrganizationId(e.target.value.trim())} />
        <input className="input" aria-label="User UUID (optional)" placeholder="User UUID (optional)" value={userId} onChange={(e) => setUserId(e.target.value.trim())} />
        <button type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => void evaluate()}>
          {busy ? 'Evaluating...' : 'Evaluate'}
        </button>
      </div>
      {answer ? (
        <p role="status">
          Resolves to <strong>{answer.enabled ? 'enabled' : 'disabled'}</strong> ({answer.reason})
        </p>
      ) : null}
    </section>
  );
}

function RolloutEditor({ flag, open }: { flag: FeatureFlag; open: (a: GuardedAction) => void }) {
  const id = useId();
  const [value, setValue] = useState(flag.rolloutPercentage);
  return (
    <div className="platform-inline-form">
      <label className="form-field-label" htmlFor={id}>
        Rollout percentage
      </label>
      <input id={id} className="input" type="number" min={0} max={100} value={value} onChange={(e) => setValue(Number(e.target.value))} />
      <button type="button" className="btn btn-secondary btn-sm" disabled={value === flag.rolloutPercentage} onClick={() => open(rolloutAction(flag, value))}>
        Save rollout
      </button>
    </div>
  );
}

function DrawerBody({ flag, open, refetch }: { flag: FeatureFlag; open: (a: GuardedAction) => void; refetch: () => void }) {
  const facts: [string, string][] = [
    ['Created by', flag.createdByName ?? 'Not available'],
    ['Last changed by', flag.updatedByName ?? 'Not available'],
    ['Last changed', formatDateTime(flag.updatedAt)],
    ['Status', flag.status === 'archived' ? 'Archived' : 'Active'],
  ];
  return (
    <>
      {flag.description ? <p>{flag.description}</p> : null}
      <section className="platform-drawer-part" aria-label="Global state">
        <h3>Global state</h3>
        <div className="platform-inline-form">
          {flag.enabled ? <Tone tone="success">ON</Tone> : <Tone tone="neutral">OFF</Tone>}
          <button type="button" className="btn btn-secondary btn-sm" disabled={flag.status === 'archived' && !flag.enabled} onClick={() => open(globalSwitchAction(flag, 'drawer'))}>
            {flag.enabled ? 'Disable globally' : 'Enable globally'}
          </button>
        </div>
        <RolloutEditor key={flag.rolloutPercentage} flag={flag} open={open} />
      </section>
      <dl className="platform-facts">
        {facts.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <section className="platform-drawer-part" aria-label="Targets">
        <h3>Targets</h3>
        <p className="platform-panel-description">Explicit overrides, checked before rollout and the global default.</p>
        {flag.targets.length === 0 ? <p className="platform-hint">No explicit overrides.</p> : null}
        <ul className="platform-rows">
          {flag.targets.map((t) => (
            <li key={t.id}>
              <strong>{t.targetLabel}</strong>
              <span>{TYPE_LABEL[t.targetType]}</span>
              {t.enabled ? <Tone tone="success">Enabled</Tone> : <Tone tone="neutral">Disabled</Tone>}
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => open(removeTargetAction(flag, t))}>
                Remove
              </button>
            </li>
          ))}
        </ul>
        <AddTargetForm flag={flag} onAdded={refetch} />
      </section>
      <EvaluatePreview key={flag.id} flag={flag} />
    </>
  );
}

type FlagDrawerProps = { flag: FeatureFlag | undefined; onClose: () => void; open: (a: GuardedAction) => void; refetch: () => void };

/** One flag with its targets; every change goes through the apply-change dialog. */
export function FlagDrawer({ flag, onClose, open, refetch }: FlagDrawerProps) {
  return (
    <Dialog.Root
      open={flag !== undefined}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="platform-drawer">
          <Dialog.Title className="confirm-title">{flag?.name ?? ''}</Dialog.Title>
          <Dialog.Description className="confirm-description">{flag ? `Key: ${flag.key} - ${flag.classification === 'operational' ? 'Operational kill-switch' : 'Normal rollout'}` : ''}</Dialog.Description>
          {flag ? <DrawerBody flag={flag} open={open} refetch={refetch} /> : null}
          <div className="confirm-actions">
            {flag ? (
              <button type="button" className={`btn ${flag.status === 'archived' ? 'btn-secondary' : 'btn-danger'}`} onClick={() => open(archiveAction(flag, 'drawer'))}>
                {flag.status === 'archived' ? 'Restore' : 'Archive'}
              </button>
            ) : null}
            <Dialog.Close className="btn btn-secondary">Close</Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
