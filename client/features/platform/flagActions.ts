import { flagService, globalSwitchImpact, rolloutImpact, type FeatureFlag, type FlagTarget } from './flags';
import type { GuardedAction } from './useGuardedAction';

const update = (f: FeatureFlag, change: Parameters<typeof flagService.updateFeatureFlag>[1]) => (reason: string) => flagService.updateFeatureFlag(f.id, change, reason);

/** The global switch as the list and the drawer offer it (the drawer words the disable slightly differently). */
export function globalSwitchAction(f: FeatureFlag, place: 'list' | 'drawer'): GuardedAction {
  if (f.enabled) {
    const subject = place === 'list' ? 'every subject not covered by rollout or an explicit override' : 'every subject that is not covered by rollout or an explicit override';
    return {
      title: 'Disable globally',
      description: `Disable ${f.name} for ${subject}.`,
      impact: globalSwitchImpact(f, false),
      confirmLabel: 'Disable',
      destructive: true,
      run: update(f, { enabled: false }),
      success: `${f.name} is now disabled globally.`,
    };
  }
  return {
    title: 'Enable globally',
    description: `Enable ${f.name} globally?`,
    impact: globalSwitchImpact(f, true),
    confirmLabel: 'Enable',
    run: update(f, { enabled: true }),
    success: `${f.name} is now enabled globally.`,
  };
}

export function archiveAction(f: FeatureFlag, place: 'list' | 'drawer'): GuardedAction {
  if (f.status === 'archived') {
    return { title: 'Restore flag', description: 'Restore this flag to active status.', confirmLabel: 'Restore', run: update(f, { status: 'active' }), success: 'Flag restored.' };
  }
  const description =
    place === 'list'
      ? 'Archiving retires this flag without deleting it; it always resolves disabled once archived.'
      : 'Archiving retires this flag (it is never hard-deleted, so old clients referencing its key never hit a dangling reference). It always resolves disabled once archived.';
  return { title: 'Archive flag', description, confirmLabel: 'Archive', destructive: true, run: update(f, { status: 'archived' }), success: 'Flag archived.' };
}

export function rolloutAction(f: FeatureFlag, next: number): GuardedAction {
  return {
    title: 'Change rollout percentage',
    description: `Change ${f.name}'s rollout from ${f.rolloutPercentage}% to ${next}%.`,
    impact: rolloutImpact(f.rolloutPercentage, next),
    confirmLabel: 'Save rollout',
    run: update(f, { rollout_percentage: next }),
    success: 'Rollout percentage updated.',
  };
}

export function removeTargetAction(f: FeatureFlag, t: FlagTarget): GuardedAction {
  return {
    title: 'Remove target override',
    description: 'This subject will fall back to the rollout percentage and global default.',
    confirmLabel: 'Remove override',
    destructive: true,
    run: (reason) => flagService.removeFeatureFlagTarget(f.id, t.id, reason),
    success: 'Target override removed.',
  };
}
