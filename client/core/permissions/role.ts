import type { PermissionKey } from './catalogue';

export type SystemRoleType = 'owner' | 'administrator' | 'manager' | 'agent' | 'viewer';
export type RoleType = SystemRoleType | 'custom';

export type Role = {
  id: string;
  name: string;
  description: string;
  type: RoleType;
  permissions: PermissionKey[];
  memberCount: number;
  isDefault: boolean;
  isSystem: boolean;
  createdAt: string;
  updatedAt: string;
};

export type WireRole = {
  id?: unknown;
  name?: unknown;
  description?: unknown;
  role_type?: unknown;
  permissions?: unknown;
  member_count?: unknown;
  is_default?: unknown;
  is_system?: unknown;
  created_at?: unknown;
};

export const SYSTEM_ROLE_TYPES: readonly SystemRoleType[] = ['owner', 'administrator', 'manager', 'agent', 'viewer'];

export function isSystemRoleType(value: unknown): value is SystemRoleType {
  return SYSTEM_ROLE_TYPES.includes(value as SystemRoleType);
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** Maps one record of `/api/v1/roles`. */
export function mapRole(wire: WireRole): Role {
  return {
    id: text(wire.id),
    name: text(wire.name),
    description: text(wire.description),
    type: isSystemRoleType(wire.role_type) ? wire.role_type : 'custom',
    permissions: Array.isArray(wire.permissions) ? wire.permissions.filter((k) => typeof k === 'string') : [],
    memberCount: typeof wire.member_count === 'number' ? wire.member_count : 0,
    isDefault: wire.is_default === true,
    isSystem: wire.is_system === true,
    createdAt: text(wire.created_at),
    updatedAt: text(wire.created_at),
  };
}
