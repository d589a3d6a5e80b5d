import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { registerAdminSlices } from '../store';
import { invitationProblem, mapMember, type Invitation, type TeamMember } from './model';
import { InvitationsScreen } from './InvitationsScreen';
import { MemberScreen } from './MemberScreen';
import { TeamScreen } from './TeamScreen';

registerAdminSlices();

const wireMember = (id: string, over: Record<string, unknown> = {}) => ({
  membership_id: id,
  first_name: 'Amina',
  last_name: id,
  display_name: `Amina ${id}`,
  email: `${id}@demo.test`,
  role_id: 'r-agent',
  status: 'active',
  joined_at: '2026-01-02T08:00:00Z',
  assigned_conversation_count: 3,
  assigned_ticket_count: 2,
  ...over,
});
const wireRoles = [
  { id: 'r-owner', name: 'Owner', role_type: 'owner', is_system: true, permissions: [] },
  { id: 'r-agent', name: 'Agent', role_type: 'agent', is_system: true, permissions: ['inbox.view'] },
];

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});
beforeEach(() => useAppStore.setState({ members: [], visibleMembers: [], invitations: [], roles: [] }));

describe('team rules', () => {
  const members = [mapMember(wireMember('a'))];
  const pending: Invitation[] = [{ id: 'i', email: 'new@demo.test', roleId: 'r', department: '', invitedBy: 'u', status: 'pending', createdAt: '', expiresAt: '' }];
  it.each([
    ['no-at-sign.demo.test', 'Invalid email address.'],
    ['a@b', 'Invalid email address.'],
    ['  A@DEMO.test ', 'This email is already a team member.'],
    ['NEW@demo.test', 'A pending invitation already exists for this email.'],
    ['other@demo.test', undefined],
  ])('invitation to %s', (email, message) => expect(invitationProblem({ email, roleId: 'r', department: '' }, members, pending)).toBe(message));

  it('maps the workload counters from the wire', () => {
    expect(mapMember(wireMember('a'))).toMatchObject({ assignedConversationCount: 3, assignedTicketCount: 2, avatar: 'AM', timezone: 'Africa/Nairobi', language: 'en' });
  });
});

describe('member actions', () => {
  it('keeps the server answer after the reload instead of undoing the change', async () => {
    signInWith(['team.view', 'team.suspend']);
    let status = 'active';
    const fake = serveApi({
      'GET /api/v1/team': () => json([wireMember('a', { status })]),
      'POST /api/v1/team/a/suspend': () => {
        status = 'suspended';
        return json(wireMember('a', { status }));
      },
    });
    await useAppStore.getState().loadMembers();
    await useAppStore.getState().suspendMember('a');
    expect(useAppStore.getState().members[0]?.status).toBe('suspended');
    expect(fake.calls.map((c) => `${c.method} ${c.path}`)).toEqual(['GET /api/v1/team', 'POST /api/v1/team/a/suspend', 'GET /api/v1/team']);
  });

  it('surfaces the server refusal and changes nothing; a server without the endpoint keeps the store change', async () => {
    signInWith(['team.view', 'team.suspend']);
    serveApi({
      'GET /api/v1/team': () => json([wireMember('a'), wireMember('o', { role_id: 'r-owner' })]),
      'POST /api/v1/team/o/suspend': () => json({ detail: 'Owners cannot be suspended.' }, 409),
      'POST /api/v1/team/a/suspend': () => json({ detail: 'Method not allowed.' }, 405),
    });
    await useAppStore.getState().loadMembers();
    await expect(useAppStore.getState().suspendMember('o')).rejects.toThrow('Owners cannot be suspended.');
    expect(useAppStore.getState().members.find((m: TeamMember) => m.id === 'o')?.status).toBe('active');
    await useAppStore.getState().suspendMember('a');
    expect(useAppStore.getState().toast?.title).toBe('Member suspended');
  });

  it('transfers counters and then deactivates from the transfer dialog', async () => {
    signInWith(['team.view', 'team.suspend', 'team.deactivate']);
    const source = wireMember('s', { status: 'suspended' });
    serveApi({
      'GET /api/v1/team': () => json([source, wireMember('t', { job_title: 'Lead', assigned_conversation_count: 1, assigned_ticket_count: 0 })]),
      'GET /api/v1/roles': () => json(wireRoles),
      'GET /api/v1/team/invitations': () => json([]),
      'POST /api/v1/team/s/transfer-assignments': () => json({}),
      'POST /api/v1/team/s/deactivate': () => json({ ...source, status: 'deactivated' }),
    });
    renderAt('/app/team', { '/app/team': <TeamScreen /> });
    const row = (await screen.findByText('Amina s')).closest('tr')!;
    fireEvent.pointerDown(within(row).getByRole('button', { name: 'Row actions' }), { button: 0, pointerType: 'mouse' });
    fireEvent.click(await screen.findByRole('menuitem', { name: /Transfer and deactivate/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Transfer assignments' });
    expect(dialog).toHaveTextContent('Transfer 3 conversation(s) and 2 ticket(s) from Amina s');
    fireEvent.change(within(dialog).getByLabelText(/Transfer to/), { target: { value: 't' } });
    expect(within(dialog).getByRole('option', { name: 'Amina t, Lead' })).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Transfer and deactivate' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(useAppStore.getState().toast?.title).toBe('Member deactivated');
  });
});

describe('member page', () => {
  it('lists the work the server has assigned to the member, and only theirs', async () => {
    signInWith(['team.view', 'tickets.view', 'inbox.view']);
    const fake = serveApi({
      'GET /api/v1/team': () => json([wireMember('a'), wireMember('b')]),
      'GET /api/v1/roles': () => json(wireRoles),
      'GET /api/v1/tickets': () => json({ items: [
        { id: 't1', ticket_number: 'TCK-7', title: 'Refund', status: 'open', assigned_membership_id: 'a' },
        { id: 't2', ticket_number: 'TCK-8', title: 'Not hers', status: 'open', assigned_membership_id: 'b' },
      ], total: 2 }),
      'GET /api/v1/conversations': () => json({ items: [{ id: 'c1', last_message_preview: 'x'.repeat(80), unread_count: 2, status: 'open', assigned_membership_id: 'a' }], total: 1 }),
    });
    renderAt('/app/team/a', { '/app/team/:memberId': <MemberScreen /> });
    expect(await screen.findByRole('link', { name: /TCK-7: Refund/ })).toHaveAttribute('href', '/app/tickets/t1');
    expect(screen.queryByText(/Not hers/)).toBeNull();
    const conversation = await screen.findByRole('link', { name: /2 unread/ });
    expect(conversation).toHaveAttribute('href', '/app/inbox/c1');
    expect(conversation).toHaveTextContent('x'.repeat(60) + '2 unread');
    expect(fake.calls.map((c) => c.path)).toEqual(expect.arrayContaining([
      '/api/v1/tickets?assigned_membership_id=a&page=1&page_size=6',
      '/api/v1/conversations?assigned_membership_id=a&limit=6',
    ]));
  });

  it('shows the empty states, and no request for a list the user may not read', async () => {
    signInWith(['team.view', 'tickets.view']);
    const fake = serveApi({
      'GET /api/v1/team': () => json([wireMember('a')]),
      'GET /api/v1/roles': () => json(wireRoles),
      'GET /api/v1/tickets': () => json({ items: [], total: 0 }),
    });
    renderAt('/app/team/a', { '/app/team/:memberId': <MemberScreen /> });
    expect(await screen.findByText('No assigned tickets')).toBeInTheDocument();
    expect(screen.getByText("You don't have access to this list.")).toBeInTheDocument();
    expect(fake.calls.some((c) => c.path.startsWith('/api/v1/conversations'))).toBe(false);
  });
});

describe('invitations', () => {
  it('keeps the accept link the server showed once across a reload and offers it to copy', async () => {
    signInWith(['team.view', 'team.invite']);
    const wireInvitation = { id: 'inv1', email: 'neo@demo.test', role_id: 'r-agent', department: '', invited_by: 'u', status: 'pending', created_at: '2026-01-01T00:00:00Z', expires_at: '2026-01-08T00:00:00Z' };
    serveApi({
      'GET /api/v1/team': () => json([wireMember('a')]),
      'GET /api/v1/roles': () => json(wireRoles),
      'POST /api/v1/team/invitations': () => json({ ...wireInvitation, accept_token: 'secret token' }, 201),
      'GET /api/v1/team/invitations': () => json([wireInvitation, { ...wireInvitation, id: 'inv0', email: 'old@demo.test' }]),
    });
    await useAppStore.getState().loadMembers();
    await useAppStore.getState().createInvitation({ email: 'neo@demo.test', roleId: 'r-agent', department: '' });
    renderAt('/app/team/invitations', { '/app/team/invitations': <InvitationsScreen /> });
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(3));
    expect(screen.getByRole('textbox', { name: 'Accept link for neo@demo.test' })).toHaveValue(`${window.location.origin}/join?token=secret%20token`);
    expect(within(screen.getByText('old@demo.test').closest('tr')!).getByText('Resend to get a link')).toBeInTheDocument();
  });
});
