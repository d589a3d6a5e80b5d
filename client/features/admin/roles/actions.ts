import type { PermissionKey } from '../../../core/permissions/catalogue';
import type { Role } from '../../../core/permissions/role';
import * as rules from '../../../core/permissions/roleRules';
import type { GetState, SetState } from '../../../core/store/types';
import { isMissingEndpoint, messageOf } from '../failures';
import type { RoleService } from './api';

export type RoleActions = {
  loadRoles(): Promise<void>;
  selectRole(id: string | undefined): void;
  createRole(input: rules.RoleInput): Promise<Role>;
  updateRole(id: string, input: rules.RoleInput): Promise<Role>;
  duplicateRole(id: string): Promise<Role>;
  deleteRole(id: string): Promise<void>;
  updateRolePermissions(id: string, keys: PermissionKey[]): Promise<void>;
  setDefaultRole(id: string): Promise<void>;
};

/** The server's answer, or the rule's local result when the server has no such endpoint. */
async function persist<T>(call: () => Promise<T>, local: T): Promise<T> {
  try {
    return await call();
  } catch (failure) {
    if (isMissingEndpoint(failure)) return local;
    throw new Error(messageOf(failure, 'Failed to save role.'));
  }
}

export function createRoleActions(service: RoleService, set: SetState, get: GetState): RoleActions {
  const actor = () => get().session?.user.name ?? 'User';
  const replace = (role: Role) => set((s) => ({ roles: s.roles.map((r) => (r.id === role.id ? role : r)) }));
  const audit = (role: Role, verb: string, severity: 'info' | 'warning', summary: string, label = role.name) =>
    get().appendAuditEvent({ action: `role.${verb}`, entityType: 'role', entityId: role.id, entityLabel: label, severity, summary });
  /** One default role: the flag moves to the chosen one. */
  const defaultTo = (id: string) => set((s) => ({ roles: s.roles.map((r) => ({ ...r, isDefault: r.id === id })) }));

  return {
    async loadRoles() {
      set({ roleState: 'loading' });
      try {
        const roles = await service.list();
        set({ roles, roleState: 'success' });
      } catch {
        set({ roleState: 'error' });
      }
    },
    selectRole: (id) => set({ selectedRoleId: id }),

    async createRole(input) {
      const local = rules.createRole(get().roles, input);
      const role = await persist(() => service.create(input), local);
      set((s) => ({ roles: [...s.roles, role] }));
      if (role.isDefault) defaultTo(role.id);
      get().showToast('success', 'Role created');
      audit(role, 'created', 'info', `${actor()} created custom role "${role.name}".`);
      return role;
    },
    async updateRole(id, input) {
      const local = rules.updateRole(get().roles, id, input);
      const before = get().roles.find((r) => r.id === id);
      let role = await persist(() => service.update(id, input), local);
      const changed = before && before.permissions.join() !== input.permissions.join();
      if (changed) role = await persist(() => service.setPermissions(id, input.permissions), { ...role, permissions: [...input.permissions] });
      replace(role);
      if (role.isDefault) defaultTo(role.id);
      get().showToast('success', 'Role saved');
      audit(role, 'updated', 'warning', `${actor()} updated role "${role.name}".`);
      return role;
    },
    async duplicateRole(id) {
      const local = rules.duplicateRole(get().roles, id);
      const role = await persist(() => service.duplicate(id), local);
      set((s) => ({ roles: [...s.roles, role] }));
      get().showToast('success', 'Role duplicated');
      return role;
    },
    async deleteRole(id) {
      const remaining = rules.deleteRole(get().roles, id);
      await persist(() => service.remove(id), undefined);
      set({ roles: remaining });
      get().showToast('info', 'Role deleted');
      get().appendAuditEvent({ action: 'role.deleted', entityType: 'role', entityId: id, entityLabel: id, severity: 'warning', summary: `${actor()} deleted custom role.` });
    },
    async updateRolePermissions(id, keys) {
      const local = rules.updateRolePermissions(get().roles, id, keys);
      const role = await persist(() => service.setPermissions(id, keys), local);
      replace(role);
      get().showToast('success', 'Permissions saved');
      audit(role, 'permissions_updated', 'warning', `${actor()} updated permissions for role "${role.name}".`);
    },
    async setDefaultRole(id) {
      const local = rules.setDefaultRole(get().roles, id);
      try {
        await service.setDefault(id);
        defaultTo(id);
      } catch (failure) {
        if (!isMissingEndpoint(failure)) throw new Error(messageOf(failure));
        set({ roles: local });
      }
      get().showToast('success', 'Default role updated');
    },
  };
}
