import { describe, expect, it } from 'vitest';
import { createPermissionCheck } from './check';
import { mapRole } from './role';
import { resolveCurrentUserRole } from './resolveRole';
import { makeRole, makeSession } from './testFixtures';

const impersonation = {
  sessionId: 's1',
  actorUserId: 'op',
  actorDisplayName: 'Operator',
  actorEmail: 'op@example.test',
  expiresAt: '2025-01-02T04:00:00.000Z',
  readOnly: true as const,
};

describe('resolveCurrentUserRole', () => {
  it('resolves nothing without a session', () => {
    expect(resolveCurrentUserRole(undefined, [makeRole()])).toBeUndefined();
  });

  it.each([
    ['Manager', 'manager'],
    ['Owner', 'owner'],
    ['Administrator', 'administrator'],
  ])('builds a support role from the session for %s', (role, type) => {
    const session = makeSession({ impersonation, permissions: ['customers.view'] }, role);
    expect(resolveCurrentUserRole(session, [makeRole({ type: 'manager' })])).toEqual({
      id: `support-session-${role.toLowerCase()}`,
      name: role,
      description: 'Read-only support observation session',
      type,
      permissions: ['customers.view'],
      memberCount: 0,
      isDefault: false,
      isSystem: true,
      createdAt: session.authenticatedAt,
      updatedAt: session.authenticatedAt,
    });
  });

  it('gives a support session without keys no role, so every check is false', () => {
    const session = makeSession({ impersonation, permissions: [] });
    const role = resolveCurrentUserRole(session, [makeRole()]);
    expect(role).toBeUndefined();
    const check = createPermissionCheck(role);
    expect([check.can('customers.view'), check.canAll([]), check.canAny(['customers.view'])]).toEqual([
      false,
      false,
      false,
    ]);
    expect(check.permissions).toEqual([]);
  });

  it('prefers the loaded workspace role of the user type over the session keys', () => {
    const roles = [makeRole({ id: 'c', type: 'custom', name: 'agent' }), makeRole({ id: 'a', type: 'agent' })];
    expect(resolveCurrentUserRole(makeSession({ permissions: ['inbox.view'] }, 'Agent'), roles)?.id).toBe('a');
  });

  it('falls back to the session keys, and to nothing without them', () => {
    const roles = [makeRole({ type: 'viewer' })];
    const fromSession = resolveCurrentUserRole(makeSession({}, 'Agent'), roles);
    expect(fromSession).toMatchObject({ id: 'session-agent', description: 'Backend session permissions', type: 'agent' });
    expect(resolveCurrentUserRole(makeSession({ permissions: [] }, 'Agent'), roles)).toBeUndefined();
  });
});

describe('permission check', () => {
  const check = createPermissionCheck(makeRole({ permissions: ['a.view', 'a.edit'] }));
  it.each([
    ['can held', check.can('a.view'), true],
    ['can missing', check.can('a.delete'), false],
    ['cannot missing', check.cannot('a.delete'), true],
    ['canAny mixed', check.canAny(['a.delete', 'a.edit']), true],
    ['canAny none', check.canAny(['a.delete']), false],
    ['canAll held', check.canAll(['a.view', 'a.edit']), true],
    ['canAll mixed', check.canAll(['a.view', 'a.delete']), false],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe('mapRole', () => {
  it('maps a wire role, turning unknown types into custom', () => {
    const role = mapRole({
      id: 'r1',
      name: 'Night shift',
      description: 'd',
      role_type: 'supervisor',
      permissions: ['inbox.view'],
      member_count: 3,
      is_default: true,
      is_system: false,
      created_at: '2024-05-01T00:00:00Z',
    });
    expect(role).toEqual({
      id: 'r1',
      name: 'Night shift',
      description: 'd',
      type: 'custom',
      permissions: ['inbox.view'],
      memberCount: 3,
      isDefault: true,
      isSystem: false,
      createdAt: '2024-05-01T00:00:00Z',
      updatedAt: '2024-05-01T00:00:00Z',
    });
  });
});
