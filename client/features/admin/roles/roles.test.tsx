import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PERMISSION_GROUPS } from '../../../core/permissions/catalogue';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { registerAdminSlices } from '../store';
import { groupState, toggleGroup } from './matrix';
import { RoleScreen } from './RoleScreen';
import { RolesScreen } from './RolesScreen';

registerAdminSlices();

const wireRole = (id: string, over: Record<string, unknown> = {}) => ({ id, name: id, description: '', role_type: 'custom', permissions: [], member_count: 0, is_default: false, is_system: false, created_at: '2026-01-01T00:00:00Z', ...over });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});
beforeEach(() => useAppStore.setState({ roles: [] }));

describe('permission matrix', () => {
  it('a partly selected group selects whole, then clears whole, keeping other keys', () => {
    const inbox = PERMISSION_GROUPS.find((g) => g.label === 'Inbox')!.keys;
    const start = ['inbox.view', 'orders.view'];
    expect(groupState(inbox, start)).toBe('some');
    const full = toggleGroup(inbox, start);
    expect(groupState(inbox, full)).toBe('all');
    expect(full.filter((k) => k === 'inbox.view')).toHaveLength(1);
    expect(toggleGroup(inbox, full)).toEqual(['orders.view']);
  });
});

describe('role actions', () => {
  it('creates on the server, shows its refusal in the dialog, and keeps one default role', async () => {
    signInWith(['roles.view', 'roles.create', 'roles.edit']);
    const fake = serveApi({
      'GET /api/v1/roles': () => json([wireRole('Agent', { role_type: 'agent', is_system: true, is_default: true })]),
      'POST /api/v1/roles': (call) => {
        const body = call.body as { name: string };
        if (body.name.includes('<')) return json({ detail: { message: 'Role name cannot contain HTML.', field: 'name' } }, 422);
        return json(wireRole('r-new', { name: body.name, is_default: true }), 201);
      },
    });
    renderAt('/app/roles', { '/app/roles': <RolesScreen /> });
    await screen.findByText('Agent');
    fireEvent.click(screen.getByRole('button', { name: 'Create role' }));
    const dialog = await screen.findByRole('dialog', { name: 'Create role' });
    fireEvent.change(within(dialog).getByLabelText(/Role name/), { target: { value: '<b>Boss</b>' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save role' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Role name cannot contain HTML.');
    fireEvent.change(within(dialog).getByLabelText(/Role name/), { target: { value: ' Night shift ' } });
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'Select all Inbox permissions' }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'Set as default role for new invitations' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save role' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const sent = fake.calls.filter((c) => c.method === 'POST').at(-1)!.body as Record<string, unknown>;
    expect(sent).toMatchObject({ name: 'Night shift', is_default: true, permissions: PERMISSION_GROUPS.find((g) => g.label === 'Inbox')!.keys });
    expect(useAppStore.getState().roles.filter((r) => r.isDefault).map((r) => r.id)).toEqual(['r-new']);
    expect(screen.getByText('2 roles')).toBeInTheDocument();
  });

  it('falls back to the local rules when the server has no role writes', async () => {
    signInWith(['roles.view', 'roles.create']);
    serveApi({ 'GET /api/v1/roles': () => json([wireRole('Agent', { role_type: 'agent', is_system: true })]) , 'POST /api/v1/roles/Agent/duplicate': () => json({ detail: 'Not found.' }, 404) });
    await useAppStore.getState().loadRoles();
    const copy = await useAppStore.getState().duplicateRole('Agent');
    expect(copy).toMatchObject({ name: 'Copy of Agent', type: 'custom', isSystem: false, isDefault: false });
    await expect(useAppStore.getState().deleteRole('Agent')).rejects.toThrow('System roles cannot be deleted.');
  });

  it('the role page narrows permissions through the server and shows its holders', async () => {
    signInWith(['roles.view', 'roles.manage_permissions', 'team.view']);
    const fake = serveApi({
      'GET /api/v1/roles': () => json([wireRole('r1', { name: 'Clerk', permissions: ['dashboard.view', 'customers.view', 'customers.create'], member_count: 1 })]),
      'GET /api/v1/team': () => json([{ membership_id: 'm1', display_name: 'Baraka J', email: 'b@demo.test', role_id: 'r1', status: 'active', joined_at: '' }]),
      'PUT /api/v1/roles/r1/permissions': (call) => json(wireRole('r1', { name: 'Clerk', permissions: (call.body as { permissions: string[] }).permissions, member_count: 1 })),
    });
    renderAt('/app/roles/r1', { '/app/roles/:roleId': <RoleScreen /> });
    expect(await screen.findByRole('heading', { name: 'Clerk' })).toBeInTheDocument();
    expect(await screen.findByRole('link', { name: 'Baraka J' })).toBeInTheDocument();
    // A partly held group is completed first, then cleared.
    const group = screen.getByRole('checkbox', { name: 'Select all Customers permissions' });
    fireEvent.click(group);
    expect(screen.getByRole('heading', { name: 'Effective permissions (8)' })).toBeInTheDocument();
    fireEvent.click(group);
    fireEvent.click(screen.getByRole('button', { name: 'Save permissions' }));
    await waitFor(() => expect(fake.calls.find((c) => c.method === 'PUT')?.body).toEqual({ permissions: ['dashboard.view'] }));
    expect(await screen.findByRole('heading', { name: 'Effective permissions (1)' })).toBeInTheDocument();
  });
});
