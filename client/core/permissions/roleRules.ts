import type { PermissionKey } from './catalogue';
import type { Role } from './role';

/** The workspace's own role rules; they change only the local role list. */
export type RoleInput = {
  name: string;
  description: string;
  permissions: PermissionKey[];
  isDefault: boolean;
};

type Clock = { now?: () => Date };

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

function findRole(roles: readonly Role[], id: string): Role {
  const role = roles.find((candidate) => candidate.id === id);
  if (!role) throw new Error(`Role ${id} not found.`);
  return role;
}

function assertNameFree(roles: readonly Role[], name: string, exceptId?: string) {
  const trimmed = name.trim();
  if (roles.some((role) => role.id !== exceptId && sameName(role.name, trimmed))) {
    throw new Error(`A role named "${trimmed}" already exists.`);
  }
}

export function createRole(roles: readonly Role[], input: RoleInput, clock: Clock = {}): Role {
  assertNameFree(roles, input.name);
  const now = clock.now?.() ?? new Date();
  return {
    id: `role-custom-${now.getTime()}`,
    name: input.name.trim(),
    description: input.description.trim(),
    type: 'custom',
    permissions: [...input.permissions],
    memberCount: 0,
    isDefault: input.isDefault,
    isSystem: false,
    createdAt: now.toISOString(),
    updatedAt: now.toISOString(),
  };
}

export function updateRole(roles: readonly Role[], id: string, input: RoleInput, clock: Clock = {}): Role {
  const role = findRole(roles, id);
  if (role.isSystem) throw new Error('System roles cannot be edited.');
  assertNameFree(roles, input.name, id);
  return {
    ...role,
    name: input.name.trim(),
    description: input.description.trim(),
    permissions: [...input.permissions],
    isDefault: input.isDefault,
    updatedAt: (clock.now?.() ?? new Date()).toISOString(),
  };
}

/**
 * Names stay unique (create and rename refuse a taken name), so a second copy of one role is
 * numbered as the server numbers it; two equal names would make either copy unsaveable.
 */
export function copyName(roles: readonly Role[], source: string): string {
  const base = `Copy of ${source}`;
  let name = base;
  for (let n = 2; roles.some((role) => sameName(role.name, name)); n += 1) name = `${base} (${n})`;
  return name;
}

export function duplicateRole(roles: readonly Role[], id: string, clock: Clock = {}): Role {
  const role = findRole(roles, id);
  const now = clock.now?.() ?? new Date();
  return {
    ...role,
    id: `role-custom-${now.getTime()}`,
    name: copyName(roles, role.name),
    type: 'custom',
    permissions: [...role.permissions],
    memberCount: 0,
    isDefault: false,
    isSystem: false,
    createdAt: now.toISOString(),
    updatedAt: now.toISOString(),
  };
}

export function deleteRole(roles: readonly Role[], id: string): Role[] {
  const role = findRole(roles, id);
  if (role.isSystem) throw new Error('System roles cannot be deleted.');
  if (role.memberCount > 0) throw new Error('Cannot delete a role that has members assigned.');
  return roles.filter((candidate) => candidate.id !== id);
}

export function updateRolePermissions(
  roles: readonly Role[],
  id: string,
  keys: readonly PermissionKey[],
  clock: Clock = {},
): Role {
  const role = findRole(roles, id);
  if (role.isSystem && role.type === 'owner') throw new Error('Owner permissions cannot be modified.');
  return { ...role, permissions: [...keys], updatedAt: (clock.now?.() ?? new Date()).toISOString() };
}

export function setDefaultRole(roles: readonly Role[], id: string, clock: Clock = {}): Role[] {
  const now = (clock.now?.() ?? new Date()).toISOString();
  return roles.map((role) =>
    role.id === id ? { ...role, isDefault: true, updatedAt: now } : { ...role, isDefault: false },
  );
}

export function recalculateMemberCounts(roles: readonly Role[], memberRoleIds: readonly string[]): Role[] {
  return roles.map((role) => ({
    ...role,
    memberCount: memberRoleIds.filter((roleId) => roleId === role.id).length,
  }));
}
