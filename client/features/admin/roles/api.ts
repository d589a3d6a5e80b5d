import { api, type Transport } from '../../../core/api/transport';
import { mapRole, type Role, type WireRole } from '../../../core/permissions/role';
import type { RoleInput } from '../../../core/permissions/roleRules';

const role = (id: string) => `/api/v1/roles/${encodeURIComponent(id)}`;
const read = (w: unknown): Role => {
  const r = mapRole(w as WireRole);
  const updated = (w as { updated_at?: unknown }).updated_at;
  return typeof updated === 'string' && updated !== '' ? { ...r, updatedAt: updated } : r;
};

export function createRoleService(transport: Transport = api) {
  return {
    async list(): Promise<Role[]> {
      const wire = await transport.get<unknown>('/api/v1/roles');
      return Array.isArray(wire) ? wire.map(read) : [];
    },
    create: async (input: RoleInput) =>
      read(await transport.post('/api/v1/roles', { name: input.name.trim(), description: input.description.trim(), permissions: input.permissions, is_default: input.isDefault })),
    update: async (id: string, input: RoleInput) =>
      read(await transport.patch(role(id), { name: input.name.trim(), description: input.description.trim(), is_default: input.isDefault })),
    setPermissions: async (id: string, keys: readonly string[]) => read(await transport.put(`${role(id)}/permissions`, { permissions: keys })),
    duplicate: async (id: string) => read(await transport.post(`${role(id)}/duplicate`, {})),
    remove: (id: string) => transport.delete(role(id)),
    setDefault: async (id: string) => read(await transport.post(`${role(id)}/default`, {})),
  };
}

export type RoleService = ReturnType<typeof createRoleService>;
export const roleService: RoleService = createRoleService();
