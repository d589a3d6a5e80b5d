import type { PermissionKey } from '../permissions/catalogue';

export type SessionImpersonation = {
  sessionId: string;
  actorUserId: string;
  actorDisplayName: string;
  actorEmail: string;
  expiresAt: string;
  readOnly: true;
};

export type SessionUser = {
  id: string;
  name: string;
  email: string;
  role: string;
  avatarInitials: string;
  isSuperuser?: boolean;
  mfaEnabled?: boolean;
};

export type SessionOrganization = {
  id: string;
  name: string;
  businessEmail: string;
  phone: string;
  currency: string;
  timezone: string;
};

export type Session = {
  id: string;
  user: SessionUser;
  organization: SessionOrganization;
  authenticatedAt: string;
  method: 'email';
  permissions: PermissionKey[];
  featureFlags?: Record<string, boolean>;
  impersonation?: SessionImpersonation;
};

/** The `/api/v1/auth/me` record as the server sends it. */
export type WireMe = {
  id?: unknown;
  email?: unknown;
  display_name?: unknown;
  first_name?: unknown;
  last_name?: unknown;
  role_type?: unknown;
  role_name?: unknown;
  is_superuser?: unknown;
  mfa_enabled?: unknown;
  organization_id?: unknown;
  organization_name?: unknown;
  permissions?: unknown;
  feature_flags?: unknown;
  impersonation?: Record<string, unknown> | null;
};

const ROLE_DISPLAY: Record<string, string> = {
  owner: 'Owner',
  administrator: 'Administrator',
  admin: 'Administrator',
  manager: 'Manager',
  agent: 'Agent',
  viewer: 'Viewer',
};

const text = (value: unknown): string => (typeof value === 'string' ? value : value == null ? '' : String(value));

export function roleDisplayName(roleType: unknown): string {
  return ROLE_DISPLAY[text(roleType)] ?? 'Viewer';
}

/** A custom role's holder sees that role's own name; the built-in types keep their display names. */
function sessionRole(wire: WireMe): string {
  const listed = ROLE_DISPLAY[text(wire.role_type)];
  if (listed) return listed;
  const named = text(wire.role_name).trim();
  return named !== '' ? named : 'Viewer';
}

function displayName(wire: WireMe): string {
  const given = text(wire.display_name);
  if (given !== '') return given;
  return `${text(wire.first_name)} ${text(wire.last_name)}`.trim();
}

function initials(wire: WireMe): string {
  return (text(wire.first_name).charAt(0) + text(wire.last_name).charAt(0)).toUpperCase();
}

function featureFlags(value: unknown): Record<string, boolean> {
  if (!value || typeof value !== 'object') return {};
  return Object.fromEntries(Object.entries(value).map(([name, on]) => [name, on === true]));
}

function impersonation(wire: Record<string, unknown>): SessionImpersonation {
  return {
    sessionId: text(wire.session_id),
    actorUserId: text(wire.actor_user_id),
    actorDisplayName: text(wire.actor_display_name),
    actorEmail: text(wire.actor_email),
    expiresAt: text(wire.expires_at),
    readOnly: true,
  };
}

export function mapSession(wire: WireMe, now: Date = new Date()): Session {
  const session: Session = {
    id: text(wire.id),
    user: {
      id: text(wire.id),
      name: displayName(wire),
      email: text(wire.email),
      role: sessionRole(wire),
      avatarInitials: initials(wire),
      isSuperuser: wire.is_superuser === true,
      mfaEnabled: wire.mfa_enabled === true,
    },
    organization: {
      id: text(wire.organization_id),
      name: text(wire.organization_name),
      businessEmail: text(wire.email),
      phone: '',
      currency: 'KES',
      timezone: 'Africa/Nairobi',
    },
    authenticatedAt: now.toISOString(),
    method: 'email',
    permissions: Array.isArray(wire.permissions) ? wire.permissions.filter((k) => typeof k === 'string') : [],
    featureFlags: featureFlags(wire.feature_flags),
  };
  if (wire.impersonation && typeof wire.impersonation === 'object') {
    session.impersonation = impersonation(wire.impersonation);
  }
  return session;
}

/** The account a session belongs to: its organization and its user. */
export function accountKeyOf(session: Session | undefined | null): string | undefined {
  if (!session) return undefined;
  return `${encodeURIComponent(session.organization.id)}:${encodeURIComponent(session.user.id)}`;
}
