import { api, type Transport } from '../../../core/api/transport';
import { mapAssignedConversation, mapAssignedTicket, mapInvitation, mapMember, type AssignedConversation, type AssignedTicket, type Invitation, type InvitationInput, type ProfileInput, type TeamMember } from './model';

/** The member page shows at most this many of each kind of assigned work. */
export const ASSIGNED_LIMIT = 6;

const itemsOf = (wire: unknown): Record<string, unknown>[] => {
  const items = wire && typeof wire === 'object' ? (wire as { items?: unknown }).items : undefined;
  return Array.isArray(items) ? items.filter((i): i is Record<string, unknown> => !!i && typeof i === 'object') : [];
};

/** A server that ignores the filter still answers other members' work: keep only this member's. */
const assignedTo = (memberId: string) => (w: Record<string, unknown>) => w.assigned_membership_id === undefined || w.assigned_membership_id === memberId;

const member = (id: string) => `/api/v1/team/${encodeURIComponent(id)}`;
const invitation = (id: string) => `/api/v1/team/invitations/${encodeURIComponent(id)}`;

export function profileBody(p: ProfileInput): Record<string, unknown> {
  return {
    first_name: p.firstName.trim(),
    last_name: p.lastName.trim(),
    email: p.email.trim(),
    phone: p.phone.trim(),
    role_id: p.roleId,
    department: p.department.trim(),
    job_title: p.jobTitle.trim(),
    timezone: p.timezone.trim(),
    language: p.language,
  };
}

export function createTeamService(transport: Transport = api) {
  return {
    async list(): Promise<TeamMember[]> {
      const wire = await transport.get<unknown>('/api/v1/team');
      return Array.isArray(wire) ? wire.map(mapMember) : [];
    },
    update: async (id: string, p: ProfileInput) => mapMember(await transport.patch(member(id), profileBody(p))),
    changeRole: async (id: string, roleId: string) => mapMember(await transport.post(`${member(id)}/role`, { role_id: roleId })),
    suspend: async (id: string) => mapMember(await transport.post(`${member(id)}/suspend`, {})),
    reactivate: async (id: string) => mapMember(await transport.post(`${member(id)}/reactivate`, {})),
    deactivate: async (id: string) => mapMember(await transport.post(`${member(id)}/deactivate`, {})),
    transfer: (id: string, to: string) => transport.post(`${member(id)}/transfer-assignments`, { to_membership_id: to }),
    async invitations(): Promise<Invitation[]> {
      const wire = await transport.get<unknown>('/api/v1/team/invitations');
      return Array.isArray(wire) ? wire.map(mapInvitation) : [];
    },
    async invite(input: InvitationInput): Promise<Invitation> {
      const body: Record<string, unknown> = { email: input.email.trim().toLowerCase(), role_id: input.roleId, department: input.department.trim() };
      if (input.message?.trim()) body.message = input.message.trim();
      return mapInvitation(await transport.post('/api/v1/team/invitations', body));
    },
    resend: async (id: string) => mapInvitation(await transport.post(`${invitation(id)}/resend`, {})),
    cancel: async (id: string) => mapInvitation(await transport.post(`${invitation(id)}/cancel`, {})),
    async assignedTickets(memberId: string): Promise<AssignedTicket[]> {
      const query = new URLSearchParams({ assigned_membership_id: memberId, page: '1', page_size: String(ASSIGNED_LIMIT) });
      const wire = await transport.get<unknown>(`/api/v1/tickets?${query.toString()}`);
      return itemsOf(wire).filter(assignedTo(memberId)).slice(0, ASSIGNED_LIMIT).map(mapAssignedTicket);
    },
    async assignedConversations(memberId: string): Promise<AssignedConversation[]> {
      const query = new URLSearchParams({ assigned_membership_id: memberId, limit: String(ASSIGNED_LIMIT) });
      const wire = await transport.get<unknown>(`/api/v1/conversations?${query.toString()}`);
      return itemsOf(wire).filter(assignedTo(memberId)).slice(0, ASSIGNED_LIMIT).map(mapAssignedConversation);
    },
  };
}

export type TeamService = ReturnType<typeof createTeamService>;
export const teamService: TeamService = createTeamService();
