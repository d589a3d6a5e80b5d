import { useEffect, useRef } from 'react';
import { isHighRiskPermission, permissionLabel, type PermissionKey } from '../../../core/permissions/catalogue';
import { StatusBadge } from '../../../ui/StatusBadge';
import { groupState, PERMISSION_GROUPS, toggleGroup, toggleKey } from './matrix';

function GroupBox({ label, state, disabled, onToggle }: { label: string; state: string; disabled: boolean; onToggle(): void }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <label className="admin-check">
      <input ref={ref} type="checkbox" aria-label={`Select all ${label} permissions`} checked={state === 'all'} aria-checked={state === 'some' ? 'mixed' : state === 'all'} disabled={disabled} onChange={onToggle} />
      {label}
    </label>
  );
}

export function PermissionMatrix({ value, onChange, disabled = false }: { value: readonly PermissionKey[]; onChange(next: PermissionKey[]): void; disabled?: boolean }) {
  return (
    <div className="admin-matrix">
      {PERMISSION_GROUPS.map((g) => (
        <fieldset key={g.label}>
          <legend>
            <GroupBox label={g.label} state={groupState(g.keys, value)} disabled={disabled} onToggle={() => onChange(toggleGroup(g.keys, value))} />
          </legend>
          <div className="admin-matrix-keys">
            {g.keys.map((k) => (
              <label key={k} className="admin-check">
                <input type="checkbox" checked={value.includes(k)} disabled={disabled} onChange={() => onChange(toggleKey(k, value))} />
                {permissionLabel(k)}
                {isHighRiskPermission(k) ? <StatusBadge status="error" label="High risk" size="small" /> : null}
              </label>
            ))}
          </div>
        </fieldset>
      ))}
    </div>
  );
}
