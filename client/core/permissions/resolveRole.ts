import type { Session } from '../auth/session';
import type { Role, RoleType } from './role';

const SUPPORT_TYPES: readonly RoleType[] = ['administrator', 'manager', 'agent', 'viewer'];

function roleFromSession(session: Session, support: boolean): Role {
  const r = session.user.role.toLowerCase();
  return {
    id: `${support ? 'support-session-' : 'session-'}${r}`,
    name: session.user.role,
    description: support ? 'Read-only support observation session' : 'Backend session permissions',
    type: SUPPORT_TYPES.includes(r as RoleType) ? (r as RoleType) : 'owner',
    permissions: [...session.permissions],
    memberCount: 0,
    isDefault: false,
    isSystem: true,
    createdAt: session.authenticatedAt,
    updatedAt: session.authenticatedAt,
  };
}

/**
 * The role whose keys apply to the signed-in user: the workspace role of the user's
 * type once roles are loaded, the keys sent with the session before that.
 */
export function resolveCurrentUserRole(session: Session | undefined, roles: readonly Role[]): Role | undefined {
  if (!session) return undefined;
  const hasKeys = session.permissions.length > 0;
  if (session.impersonation) return hasKeys ? roleFromSession(session, true) : undefined;
  const r = session.user.role.toLowerCase();
  const workspaceRole = roles.find((role) => role.type !== 'custom' && role.type === r);
  if (workspaceRole) return workspaceRole;
  return hasKeys ? roleFromSession(session, false) : undefined;
}
