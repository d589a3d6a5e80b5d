import { recalculateMemberCounts } from '../../../core/permissions/roleRules';
import type { GetState, SetState } from '../../../core/store/types';
import { isMissingEndpoint, messageOf } from '../failures';
import type { TeamService } from './api';
import { invitationProblem, keepAcceptTokens, visibleMembersOf, type Invitation, type InvitationInput, type ProfileInput, type TeamMember } from './model';

export type MemberActions = {
  loadMembers(): Promise<void>;
  loadInvitations(): Promise<void>;
  setTeamSearch(text: string): Promise<void>;
  setTeamStatusFilter(status: string): Promise<void>;
  setTeamRoleFilter(roleId: string): Promise<void>;
  setTeamDepartmentFilter(department: string): Promise<void>;
  selectMember(id: string | undefined): void;
  updateMember(id: string, input: ProfileInput): Promise<TeamMember>;
  changeMemberRole(id: string, roleId: string): Promise<void>;
  suspendMember(id: string): Promise<void>;
  reactivateMember(id: string): Promise<void>;
  deactivateMember(id: string): Promise<void>;
  transferAssignments(sourceId: string, targetId: string): Promise<void>;
  createInvitation(input: InvitationInput): Promise<Invitation>;
  resendInvitation(id: string): Promise<void>;
  cancelInvitation(id: string): Promise<void>;
};

const DAY_MS = 24 * 3600 * 1000;

export function createMemberActions(service: TeamService, set: SetState, get: GetState): MemberActions {
  const actor = () => get().session?.user.name ?? 'User';
  const find = (id: string, prefix = 'Member') => {
    const m = get().members.find((x) => x.id === id);
    if (!m) throw new Error(`${prefix} ${id} not found.`);
    return m;
  };
  /** The server's answer, or the local change when the server has no such endpoint. */
  const persist = async (call: () => Promise<TeamMember>, local: TeamMember): Promise<TeamMember> => {
    try {
      return await call();
    } catch (failure) {
      if (isMissingEndpoint(failure)) return local;
      throw new Error(messageOf(failure));
    }
  };
  const store = (m: TeamMember) => {
    set((s) => {
      const members = s.members.map((x) => (x.id === m.id ? m : x));
      return { members, visibleMembers: visibleMembersOf(members, s.teamFilters) };
    });
  };
  const audit = (m: TeamMember, verb: string, severity: 'info' | 'warning', summary: string) =>
    get().appendAuditEvent({ action: `team_member.${verb}`, entityType: 'team_member', entityId: m.id, entityLabel: m.displayName, severity, summary });
  const withFilter = async (patch: Record<string, string>) => {
    set((s) => ({ teamFilters: { ...s.teamFilters, ...patch } }));
    await get().loadMembers();
  };
  const statusChange = async (id: string, status: string, call: () => Promise<TeamMember>, tone: 'info' | 'success', title: string, verb: string, severity: 'info' | 'warning') => {
    const m = find(id);
    if (status === 'suspended' && m.status === 'deactivated') throw new Error('Cannot suspend a deactivated member.');
    const now = new Date().toISOString();
    const local = { ...m, status, updatedAt: now, ...(status === 'deactivated' ? { deactivatedAt: now } : {}) };
    const saved = await persist(call, local);
    store(saved);
    get().showToast(tone, title);
    await get().loadMembers();
    audit(saved, verb, severity, `${actor()} ${verb} ${saved.displayName}.`);
  };

  return {
    async loadMembers() {
      set({ teamState: 'loading' });
      try {
        const members = await service.list();
        set((s) => ({ members, visibleMembers: visibleMembersOf(members, s.teamFilters), teamState: 'success', roles: recalculateMemberCounts(s.roles, members.filter((m) => m.status !== 'deactivated').map((m) => m.roleId)) }));
      } catch {
        set({ teamState: 'error' });
      }
    },
    async loadInvitations() {
      try {
        const loaded = await service.invitations();
        set((s) => ({ invitations: keepAcceptTokens(loaded, s.invitations) }));
      } catch {
        // A server without the list keeps the invitations made in this session.
      }
    },
    setTeamSearch: (search) => withFilter({ search }),
    setTeamStatusFilter: (status) => withFilter({ status: status || 'all' }),
    setTeamRoleFilter: (roleId) => withFilter({ roleId: roleId || 'all' }),
    setTeamDepartmentFilter: (department) => withFilter({ department: department || 'all' }),
    selectMember: (id) => set({ selectedMemberId: id }),

    async updateMember(id, input) {
      const m = find(id);
      const local: TeamMember = {
        ...m,
        ...input,
        firstName: input.firstName.trim(),
        lastName: input.lastName.trim(),
        email: input.email.trim(),
        phone: input.phone.trim(),
        department: input.department.trim(),
        jobTitle: input.jobTitle.trim(),
        displayName: `${input.firstName.trim()} ${input.lastName.trim()}`,
        updatedAt: new Date().toISOString(),
      };
      const saved = await persist(() => service.update(id, input), local);
      store(saved);
      get().showToast('success', 'Member updated');
      await get().loadMembers();
      audit(saved, 'updated', 'info', `${actor()} updated member profile for ${saved.displayName}.`);
      return saved;
    },
    async changeMemberRole(id, roleId) {
      const m = find(id);
      const saved = await persist(() => service.changeRole(id, roleId), { ...m, roleId, updatedAt: new Date().toISOString() });
      store(saved);
      set((s) => ({ roles: recalculateMemberCounts(s.roles, s.members.map((x) => x.roleId)) }));
      get().showToast('success', 'Role updated');
      await get().loadMembers();
      const role = get().roles.find((r) => r.id === roleId);
      audit(saved, 'role_changed', 'warning', `${actor()} changed ${saved.displayName}'s role to ${role?.name ?? roleId}.`);
    },
    suspendMember: (id) => statusChange(id, 'suspended', () => service.suspend(id), 'info', 'Member suspended', 'suspended', 'warning'),
    reactivateMember: (id) => statusChange(id, 'active', () => service.reactivate(id), 'success', 'Member reactivated', 'reactivated', 'info'),
    deactivateMember: (id) => statusChange(id, 'deactivated', () => service.deactivate(id), 'info', 'Member deactivated', 'deactivated', 'warning'),

    async transferAssignments(sourceId, targetId) {
      const source = find(sourceId, 'Source member');
      const target = find(targetId, 'Target member');
      try {
        await service.transfer(sourceId, targetId);
      } catch (failure) {
        if (!isMissingEndpoint(failure)) throw new Error(messageOf(failure));
      }
      const now = new Date().toISOString();
      store({ ...target, assignedConversationCount: target.assignedConversationCount + source.assignedConversationCount, assignedTicketCount: target.assignedTicketCount + source.assignedTicketCount, updatedAt: now });
      store({ ...source, assignedConversationCount: 0, assignedTicketCount: 0, updatedAt: now });
      get().showToast('success', 'Assignments transferred');
      await get().loadMembers();
      audit(source, 'assignments_transferred', 'info', `Assignments transferred from ${source.displayName} to ${target.displayName}.`);
    },

    async createInvitation(input) {
      const problem = invitationProblem(input, get().members, get().invitations);
      if (problem) throw new Error(problem);
      const now = new Date();
      const local: Invitation = {
        id: `inv-${now.getTime()}`,
        email: input.email.trim().toLowerCase(),
        roleId: input.roleId,
        department: input.department.trim(),
        invitedBy: get().session?.user.id ?? 'agent-admin',
        status: 'pending',
        createdAt: now.toISOString(),
        expiresAt: new Date(now.getTime() + 7 * DAY_MS).toISOString(),
        ...(input.message?.trim() ? { message: input.message.trim() } : {}),
      };
      let saved = local;
      try {
        saved = await service.invite(input);
      } catch (failure) {
        if (!isMissingEndpoint(failure)) throw new Error(messageOf(failure, 'Failed to create invitation.'));
      }
      set((s) => ({ invitations: [saved, ...s.invitations] }));
      get().showToast('success', 'Invitation sent (simulated)', saved.acceptToken ? 'Copy the accept link from the invitations list.' : undefined);
      get().appendAuditEvent({ action: 'team_member.invited', entityType: 'invitation', entityId: saved.id, entityLabel: saved.email, severity: 'info', summary: `${actor()} invited ${saved.email} to join as team member.` });
      return saved;
    },
    async resendInvitation(id) {
      const inv = get().invitations.find((i) => i.id === id);
      if (!inv) throw new Error(`Invitation ${id} not found.`);
      if (inv.status !== 'pending') throw new Error('Only pending invitations can be resent.');
      let saved: Invitation = { ...inv, expiresAt: new Date(Date.now() + 7 * DAY_MS).toISOString() };
      try {
        saved = await service.resend(id);
      } catch (failure) {
        if (!isMissingEndpoint(failure)) throw new Error(messageOf(failure));
      }
      set((s) => ({ invitations: s.invitations.map((i) => (i.id === id ? saved : i)) }));
      get().showToast('info', 'Invitation resent (simulated)', saved.acceptToken ? 'A new accept link is ready to copy; the old one no longer works.' : undefined);
    },
    async cancelInvitation(id) {
      const inv = get().invitations.find((i) => i.id === id);
      if (!inv) throw new Error(`Invitation ${id} not found.`);
      if (inv.status !== 'pending') throw new Error('Only pending invitations can be cancelled.');
      let saved: Invitation = { ...inv, status: 'cancelled', cancelledAt: new Date().toISOString() };
      try {
        saved = await service.cancel(id);
      } catch (failure) {
        if (!isMissingEndpoint(failure)) throw new Error(messageOf(failure));
      }
      set((s) => ({ invitations: s.invitations.map((i) => (i.id === id ? saved : i)) }));
      get().showToast('info', 'Invitation cancelled');
    },
  };
}
