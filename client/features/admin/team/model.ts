import type { Role } from '../../../core/permissions/role';
import { asRecord, integer, optionalText, text } from '../wire';

export type TeamMember = {
  id: string;
  userId: string;
  firstName: string;
  lastName: string;
  displayName: string;
  email: string;
  phone: string;
  avatar: string;
  roleId: string;
  status: string;
  department: string;
  jobTitle: string;
  timezone: string;
  language: string;
  lastActiveAt: string;
  joinedAt: string;
  assignedConversationCount: number;
  assignedTicketCount: number;
  createdAt: string;
  updatedAt: string;
  deactivatedAt?: string;
};

export type Invitation = {
  id: string;
  email: string;
  roleId: string;
  department: string;
  invitedBy: string;
  status: string;
  createdAt: string;
  expiresAt: string;
  message?: string;
  cancelledAt?: string;
  acceptedAt?: string;
  /** Shown once after creation: the invitee needs it to join. */
  acceptToken?: string;
};

export type ProfileInput = Pick<TeamMember, 'firstName' | 'lastName' | 'email' | 'phone' | 'roleId' | 'department' | 'jobTitle' | 'timezone' | 'language'>;
export type InvitationInput = { email: string; roleId: string; department: string; message?: string };

/** Maps one record of `/api/v1/team`; the workload counters and profile fields are read when sent. */
export function mapMember(value: unknown): TeamMember {
  const w = asRecord(value);
  const displayName = text(w.display_name);
  const joined = text(w.joined_at);
  return {
    id: text(w.membership_id),
    userId: text(w.user_id),
    firstName: text(w.first_name),
    lastName: text(w.last_name),
    displayName,
    email: text(w.email),
    phone: text(w.phone),
    avatar: displayName.slice(0, 2).toUpperCase(),
    roleId: text(w.role_id),
    status: text(w.status),
    department: text(w.department),
    jobTitle: text(w.job_title),
    timezone: text(w.timezone) || 'Africa/Nairobi',
    language: text(w.language) || 'en',
    lastActiveAt: '',
    joinedAt: joined,
    assignedConversationCount: integer(w.assigned_conversation_count),
    assignedTicketCount: integer(w.assigned_ticket_count),
    createdAt: joined,
    updatedAt: text(w.updated_at) || joined,
    deactivatedAt: optionalText(w.deactivated_at),
  };
}

export function mapInvitation(value: unknown): Invitation {
  const w = asRecord(value);
  return {
    id: text(w.id),
    email: text(w.email),
    roleId: text(w.role_id),
    department: text(w.department),
    invitedBy: text(w.invited_by),
    status: text(w.status),
    createdAt: text(w.created_at),
    expiresAt: text(w.expires_at),
    message: optionalText(w.message),
    cancelledAt: optionalText(w.cancelled_at),
    acceptedAt: optionalText(w.accepted_at),
    acceptToken: optionalText(w.accept_token),
  };
}

/** A ticket as the member page lists it. */
export type AssignedTicket = { id: string; ticketNumber: string; title: string; status: string };
/** A conversation as the member page lists it: the preview is cut to 60 characters. */
export type AssignedConversation = { id: string; preview: string; unreadCount: number; status: string };

export function mapAssignedTicket(value: unknown): AssignedTicket {
  const w = asRecord(value);
  return { id: text(w.id), ticketNumber: text(w.ticket_number), title: text(w.title), status: text(w.status) };
}

export function mapAssignedConversation(value: unknown): AssignedConversation {
  const w = asRecord(value);
  return { id: text(w.id), preview: Array.from(text(w.last_message_preview)).slice(0, 60).join(''), unreadCount: integer(w.unread_count), status: text(w.status) };
}

/** The address an invitee opens to join; the join screen reads the token from it. */
export function acceptLink(token: string, origin: string): string {
  return `${origin}/join?token=${encodeURIComponent(token)}`;
}

/** The server shows a token only when it makes one: a reload keeps the ones this session was shown. */
export function keepAcceptTokens(loaded: readonly Invitation[], held: readonly Invitation[]): Invitation[] {
  return loaded.map((inv) => {
    const token = inv.acceptToken ?? held.find((h) => h.id === inv.id)?.acceptToken;
    return token && inv.status === 'pending' ? { ...inv, acceptToken: token } : inv;
  });
}

export function isOwner(member: Pick<TeamMember, 'roleId'>, roles: readonly Role[]): boolean {
  return member.roleId === 'role-owner' || roles.find((r) => r.id === member.roleId)?.type === 'owner';
}

const EMAIL_FORM = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The client's invitation rule; the server checks the same and more. */
export function invitationProblem(input: InvitationInput, members: readonly TeamMember[], invitations: readonly Invitation[]): string | undefined {
  const email = input.email.trim().toLowerCase();
  if (!EMAIL_FORM.test(email)) return 'Invalid email address.';
  if (members.some((m) => m.email.toLowerCase() === email)) return 'This email is already a team member.';
  if (invitations.some((i) => i.status === 'pending' && i.email === email)) return 'A pending invitation already exists for this email.';
  return undefined;
}

export type TeamFilters = { search: string; status: string; roleId: string; department: string };
export const DEFAULT_TEAM_FILTERS: TeamFilters = { search: '', status: 'all', roleId: 'all', department: 'all' };

export function visibleMembersOf(members: readonly TeamMember[], f: TeamFilters): TeamMember[] {
  const q = f.search.trim().toLowerCase();
  return members.filter(
    (m) =>
      (q === '' || [m.displayName, m.email, m.department, m.jobTitle, m.status].join(' ').toLowerCase().includes(q)) &&
      (f.status === 'all' || m.status === f.status) &&
      (f.roleId === 'all' || m.roleId === f.roleId) &&
      (f.department === 'all' || m.department === f.department),
  );
}
