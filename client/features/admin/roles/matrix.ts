import { PERMISSION_GROUPS, type PermissionKey } from '../../../core/permissions/catalogue';

export type GroupState = 'all' | 'some' | 'none';

export function groupState(keys: readonly PermissionKey[], set: readonly PermissionKey[]): GroupState {
  const held = keys.filter((k) => set.includes(k)).length;
  return held === keys.length ? 'all' : held === 0 ? 'none' : 'some';
}

/** All of the group's keys go when all were held; otherwise the missing ones are added. */
export function toggleGroup(keys: readonly PermissionKey[], set: readonly PermissionKey[]): PermissionKey[] {
  if (groupState(keys, set) === 'all') return set.filter((k) => !keys.includes(k));
  return [...set, ...keys.filter((k) => !set.includes(k))];
}

export function toggleKey(key: PermissionKey, set: readonly PermissionKey[]): PermissionKey[] {
  return set.includes(key) ? set.filter((k) => k !== key) : [...set, key];
}

export { PERMISSION_GROUPS };
