import type { Session } from '../auth/session';
import type { Role } from './role';

export function makeSession(overrides: Partial<Session> = {}, role = 'Agent'): Session {
  return {
    id: 'u1',
    user: { id: 'u1', name: 'Amina Otieno', email: 'amina@example.test', role, avatarInitials: 'AO' },
    organization: {
      id: 'org1',
      name: 'Duka',
      businessEmail: 'amina@example.test',
      phone: '',
      currency: 'KES',
      timezone: 'Africa/Nairobi',
    },
    authenticatedAt: '2025-01-02T03:04:05.000Z',
    method: 'email',
    permissions: ['inbox.view'],
    ...overrides,
  };
}

export function makeRole(overrides: Partial<Role> = {}): Role {
  return {
    id: 'role-1',
    name: 'Agent',
    description: '',
    type: 'agent',
    permissions: ['customers.view'],
    memberCount: 0,
    isDefault: false,
    isSystem: true,
    createdAt: '2024-01-01T00:00:00.000Z',
    updatedAt: '2024-01-01T00:00:00.000Z',
    ...overrides,
  };
}
