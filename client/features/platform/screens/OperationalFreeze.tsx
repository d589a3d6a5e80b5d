import '../controls.css';
import { Panel, Tone } from '../components/ConsoleBits';
import { FREEZE_CAPABILITIES } from '../flags';
import { freezeAction, loadFreezeState, type FreezeState } from '../freeze';
import type { GuardedAction } from '../useGuardedAction';
import { useLoad } from '../useLoad';

type Props = { workspace: { id: string; name: string }; reloads: number; open: (action: GuardedAction) => void };

function badge(state: FreezeState | undefined) {
  if (!state) return <Tone tone="neutral">Loading...</Tone>;
  if (!state.flag) return <Tone tone="neutral">Not configured</Tone>;
  return state.targetId ? <Tone tone="warning">Frozen</Tone> : <Tone tone="success">Running normally</Tone>;
}

/** Per-workspace kill-switches, kept as workspace targets on the platform's operational flags. */
export function OperationalFreeze({ workspace, reloads, open }: Props) {
  const { data, error, loading } = useLoad(`${workspace.id}|${reloads}`, () => loadFreezeState(workspace.id), 'Unable to load operational freeze state for this workspace.');
  return (
    <Panel
      title="Operational freeze"
      description="Halt one background capability for this workspace only, without touching any other tenant. Reuses the same platform-wide kill-switch flags a Feature Flags administrator can also see."
    >
      {error ? (
        <p className="platform-error">Unable to load operational freeze state for this workspace.</p>
      ) : (
        <ul className="platform-rows">
          {FREEZE_CAPABILITIES.map((capability, i) => {
            const state = loading ? undefined : data?.[i];
            const frozen = Boolean(state?.targetId);
            return (
              <li key={capability.key}>
                <strong>{capability.label}</strong>
                <span>{capability.description}</span>
                {badge(state)}
                <button
                  type="button"
                  className={`btn btn-sm ${frozen ? 'btn-secondary' : 'btn-danger'}`}
                  disabled={!state}
                  aria-label={`${frozen ? 'Unfreeze' : 'Freeze'} ${capability.label.toLowerCase()}`}
                  onClick={() => state && open(freezeAction(state, workspace))}
                >
                  {frozen ? 'Unfreeze' : 'Freeze'}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Panel>
  );
}
