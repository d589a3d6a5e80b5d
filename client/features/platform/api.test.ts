import { describe, expect, it, vi } from 'vitest';
import type { Transport } from '../../core/api/transport';
import { createPlatformService, platformQuery } from './api';

describe('platformQuery', () => {
  it.each([
    [{}, ''],
    [{ search: '', limit: 20, offset: 0 }, '?limit=20&offset=0'],
    [{ search: 'a&b c', status: undefined, active_only: false }, '?search=a%26b%20c&active_only=false'],
    [{ q: null }, ''],
  ])('%j gives %s', (params, expected) => {
    expect(platformQuery(params)).toBe(expected);
  });
});

describe('platform service', () => {
  it('maps wire records and sends the role change with its token', async () => {
    const transport = {
      get: vi.fn(async () => ({
        items: [{ id: 'u1', display_name: 'Baraka', email: 'b@x', is_active: true, platform_role_type: null, is_superuser: true, workspace_slugs: ['acme'], created_at: '2026-01-01T00:00:00.000Z' }],
        total: 41,
      })),
      patch: vi.fn(async () => undefined),
    } as unknown as Transport;
    const service = createPlatformService(transport);
    const users = await service.listUsers({ search: 'bar', limit: 20, offset: 20 });
    expect(transport.get).toHaveBeenCalledWith('/api/v1/platform-admin/users?search=bar&limit=20&offset=20');
    expect(users).toEqual({
      total: 41,
      items: [{ id: 'u1', displayName: 'Baraka', email: 'b@x', isActive: true, isSuperuser: true, workspaceSlugs: ['acme'], createdAt: '2026-01-01T00:00:00.000Z' }],
    });
    await service.assignPlatformRole('u/1', null, 'Left the team', 'tok');
    expect(transport.patch).toHaveBeenCalledWith('/api/v1/platform-admin/users/u%2F1/platform-role', { role_type: null, reason: 'Left the team', step_up_token: 'tok' });
  });
});
