import { flagService, FREEZE_CAPABILITIES, type FeatureFlag, type FreezeCapability } from './flags';
import type { GuardedAction } from './useGuardedAction';

export type FreezeState = { capability: FreezeCapability; flag?: FeatureFlag; targetId?: string };

/** The three capabilities as they stand for one workspace. */
export async function loadFreezeState(workspaceId: string): Promise<FreezeState[]> {
  const flags = await flagService.listFeatureFlags();
  return Promise.all(
    FREEZE_CAPABILITIES.map(async (capability) => {
      const listed = flags.find((f) => f.key === capability.key);
      if (!listed) return { capability };
      const flag = await flagService.getFeatureFlag(listed.id);
      const target = flag.targets.find((t) => t.targetType === 'workspace' && t.targetId === workspaceId);
      return { capability, flag, ...(target ? { targetId: target.id } : {}) };
    }),
  );
}

export function freezeAction(state: FreezeState, workspace: { id: string; name: string }): GuardedAction {
  const { capability, flag, targetId } = state;
  const label = capability.label.toLowerCase();
  if (flag && targetId) {
    return {
      title: `Unfreeze ${label}`,
      description: `Restore ${label} for ${workspace.name}.`,
      impact: [`Removes the workspace-scoped override that froze ${label}.`, 'Takes effect on the next poll of the background worker, typically within seconds.'],
      confirmLabel: 'Unfreeze',
      run: (reason) => flagService.removeFeatureFlagTarget(flag.id, targetId, reason),
    };
  }
  return {
    title: `Freeze ${label}`,
    description: `Halt ${label} for ${workspace.name} only.`,
    impact: [
      `Stops NEW ${label} for this workspace only -- every other workspace is unaffected.`,
      'Nothing already queued is lost, cancelled, or errored; it simply waits until unfrozen.',
      'This does not change the global default for this capability across the whole platform.',
    ],
    confirmLabel: 'Freeze',
    destructive: true,
    run: async (reason) => {
      // A missing kill-switch is created first; the new flag's id comes from the create answer.
      const target =
        flag ??
        (await flagService.createFeatureFlag({
          key: capability.key,
          name: capability.label,
          description: `Operational kill-switch: ${capability.description}`,
          classification: 'operational',
          enabled: true,
          reason,
        }));
      await flagService.addFeatureFlagTarget(target.id, { target_type: 'workspace', target_id: workspace.id, enabled: false }, reason);
    },
  };
}
