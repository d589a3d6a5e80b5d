import type { GetState, SetState } from '../store/types';
import { resolveCurrentUserRole } from './resolveRole';
import type { Role } from './role';

/** `roles` is filled by the roles slice; it lives here because role resolution needs it. */
export type PermissionSlice = {
  roles: Role[];
  getCurrentUserRole(): Role | undefined;
};

export function createPermissionSlice(_set: SetState, get: GetState): PermissionSlice {
  return {
    roles: [],
    getCurrentUserRole: () => resolveCurrentUserRole(get().session, get().roles),
  };
}
