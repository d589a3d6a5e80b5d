import type { PermissionKey } from './catalogue';
import type { Role } from './role';

export type PermissionCheck = {
  role: Role | undefined;
  permissions: readonly PermissionKey[];
  can(key: PermissionKey): boolean;
  cannot(key: PermissionKey): boolean;
  canAny(keys: readonly PermissionKey[]): boolean;
  canAll(keys: readonly PermissionKey[]): boolean;
};

/** Without a role every check is false. */
export function createPermissionCheck(role: Role | undefined): PermissionCheck {
  const held = new Set(role?.permissions ?? []);
  const can = (key: PermissionKey) => role !== undefined && held.has(key);
  return {
    role,
    permissions: role ? [...role.permissions] : [],
    can,
    cannot: (key) => !can(key),
    canAny: (keys) => keys.some(can),
    canAll: (keys) => role !== undefined && keys.every(can),
  };
}
