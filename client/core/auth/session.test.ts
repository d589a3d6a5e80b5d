import { describe, expect, it } from 'vitest';
import { mapSession } from './session';

const now = new Date('2025-06-01T10:00:00.000Z');

describe('mapSession', () => {
  it('maps a full me record', () => {
    const session = mapSession(
      {
        id: 'u1',
        email: 'amina@example.test',
        display_name: 'Amina O.',
        first_name: 'amina',
        last_name: 'otieno',
        role_type: 'admin',
        is_superuser: true,
        mfa_enabled: true,
        organization_id: 'org1',
        organization_name: 'Duka',
        permissions: ['inbox.view'],
        feature_flags: { new_automation_runs: true },
        impersonation: {
          session_id: 's1',
          actor_user_id: 'op1',
          actor_display_name: 'Op',
          actor_email: 'op@example.test',
          expires_at: '2025-06-01T11:00:00Z',
        },
      },
      now,
    );
    expect(session).toEqual({
      id: 'u1',
      user: {
        id: 'u1',
        name: 'Amina O.',
        email: 'amina@example.test',
        role: 'Administrator',
        avatarInitials: 'AO',
        isSuperuser: true,
        mfaEnabled: true,
      },
      organization: {
        id: 'org1',
        name: 'Duka',
        businessEmail: 'amina@example.test',
        phone: '',
        currency: 'KES',
        timezone: 'Africa/Nairobi',
      },
      authenticatedAt: '2025-06-01T10:00:00.000Z',
      method: 'email',
      permissions: ['inbox.view'],
      featureFlags: { new_automation_runs: true },
      impersonation: {
        sessionId: 's1',
        actorUserId: 'op1',
        actorDisplayName: 'Op',
        actorEmail: 'op@example.test',
        expiresAt: '2025-06-01T11:00:00Z',
        readOnly: true,
      },
    });
  });

  it.each([
    [{ first_name: 'Amina', last_name: 'Otieno' }, 'Amina Otieno', 'AO'],
    [{ display_name: '', first_name: '', last_name: 'otieno' }, 'otieno', 'O'],
    [{ first_name: 'Amina' }, 'Amina', 'A'],
  ])('derives name and initials from %o', (names, name, initials) => {
    const session = mapSession({ id: 'u', ...names }, now);
    expect([session.user.name, session.user.avatarInitials]).toEqual([name, initials]);
  });

  it.each([
    ['owner', 'Owner'],
    ['manager', 'Manager'],
    ['agent', 'Agent'],
    ['viewer', 'Viewer'],
    ['superhero', 'Viewer'],
    [undefined, 'Viewer'],
  ])('shows role_type %s as %s', (roleType, role) => {
    expect(mapSession({ role_type: roleType }, now).user.role).toBe(role);
  });

  it.each([
    ['custom', 'Night shift', 'Night shift'],
    ['custom', '  ', 'Viewer'],
    ['agent', 'Support agents', 'Agent'],
  ])('a %s role named %j shows as %s', (roleType, roleName, role) => {
    expect(mapSession({ role_type: roleType, role_name: roleName }, now).user.role).toBe(role);
  });

  it('has no impersonation unless the record carries one', () => {
    expect(mapSession({ id: 'u' }, now).impersonation).toBeUndefined();
  });
});
