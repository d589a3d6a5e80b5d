import { api, type Transport } from '../../core/api/transport';
import { isApiError } from '../../core/api/apiError';
import type { Session } from '../../core/auth/session';
import type { PermissionKey } from '../../core/permissions/catalogue';
import { buildSettings } from '../config/buildSettings';
import { isEmailLike } from './emailFormat';

export type RegistrationForm = {
  organizationName: string;
  organizationSlug: string;
  firstName: string;
  lastName: string;
  email: string;
  password: string;
};
export type RegistrationField = keyof RegistrationForm;
export type FieldErrors = Partial<Record<RegistrationField, string>>;

export type RegistrationStepId = 'workspace' | 'account' | 'password' | 'confirm';
export type RegistrationStep = { id: RegistrationStepId; title: string; eyebrow: string; fields: RegistrationField[] };

export const registrationSteps: readonly RegistrationStep[] = [
  { id: 'workspace', title: 'Your workspace', eyebrow: 'Name and URL', fields: ['organizationName', 'organizationSlug'] },
  { id: 'account', title: 'Your account', eyebrow: 'Name and email', fields: ['firstName', 'lastName', 'email'] },
  { id: 'password', title: 'Secure it', eyebrow: 'Choose a password', fields: ['password'] },
  { id: 'confirm', title: 'Ready', eyebrow: 'Review and launch', fields: [] },
];

export const emptyRegistration: RegistrationForm = {
  organizationName: '',
  organizationSlug: '',
  firstName: '',
  lastName: '',
  email: '',
  password: '',
};

export function deriveSlug(name: string): string {
  return name
    .toLowerCase()
    .trim()
    .replace(/[^a-z0-9\s-]/g, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-|-$/g, '')
    .slice(0, 48);
}

export function cleanSlugInput(value: string): string {
  return value.toLowerCase().replace(/[^a-z0-9-]/g, '');
}

function slugError(raw: string): string | undefined {
  const slug = raw.trim();
  if (!slug) return 'Organization slug is required.';
  if (/[^a-z0-9-]/.test(slug)) return 'Slug may only contain lowercase letters, numbers, and hyphens.';
  if (slug.length < 3) return 'Slug must be at least 3 characters.';
  return undefined;
}

const fieldChecks: Record<RegistrationField, (form: RegistrationForm) => string | undefined> = {
  organizationName: (f) => (f.organizationName.trim() ? undefined : 'Organization name is required.'),
  organizationSlug: (f) => slugError(f.organizationSlug),
  firstName: (f) => (f.firstName.trim() ? undefined : 'First name is required.'),
  lastName: (f) => (f.lastName.trim() ? undefined : 'Last name is required.'),
  // The wizard checks the address as typed: a trailing space is refused here, unlike sign-in.
  email: (f) =>
    !f.email.trim() ? 'Email address is required.' : isEmailLike(f.email) ? undefined : 'Enter a valid email address.',
  password: (f) =>
    !f.password ? 'Password is required.' : f.password.length < 8 ? 'Password must be at least 8 characters.' : undefined,
};

export function validateFields(form: RegistrationForm, fields: readonly RegistrationField[]): FieldErrors {
  const errors: FieldErrors = {};
  for (const field of fields) {
    const message = fieldChecks[field](form);
    if (message) errors[field] = message;
  }
  return errors;
}

export type RegistrationFailure = { message: string; goTo?: RegistrationStepId };

/** Turns a failed registration into the message shown and the step to return to. */
export function describeRegistrationFailure(error: unknown): RegistrationFailure {
  const text = error instanceof Error ? error.message : String(error);
  if (isApiError(error) && error.status === 409 && error.field === 'email') {
    return {
      message: 'An account with this email already exists. Sign in using its existing workspace.',
      goTo: 'account',
    };
  }
  if ((isApiError(error) && error.status === 409) || /conflict/i.test(text)) {
    return { message: 'That workspace URL is already taken. Go back and choose a different one.', goTo: 'workspace' };
  }
  if (text.includes('422') || text.includes('400')) return { message: 'Some details are invalid. Please review and try again.' };
  const lower = text.toLowerCase();
  if (lower.includes('fetch') || lower.includes('network')) {
    return { message: 'Unable to reach the server right now. Please try again.' };
  }
  if (text.includes('unexpected_api_response')) {
    return {
      message: `This app is connected to the wrong service. Please install the latest version from ${buildSettings.downloadPage}.`,
    };
  }
  return { message: text.length < 200 ? text : 'Registration failed. Please try again.' };
}

export type WireRegistration = {
  access_token?: unknown;
  user_id?: unknown;
  first_name?: unknown;
  last_name?: unknown;
  user_email?: unknown;
  role_type?: unknown;
  organization_id?: unknown;
  organization_name?: unknown;
  permissions?: unknown;
};

const registrationRoles: Readonly<Record<string, string>> = {
  owner: 'Owner',
  administrator: 'Administrator',
  admin: 'Administrator',
  manager: 'Manager',
  agent: 'Agent',
  viewer: 'Viewer',
};

const text = (value: unknown) => (typeof value === 'string' ? value : value == null ? '' : String(value));

export function sessionFromRegistration(wire: WireRegistration, now: Date = new Date()): Session {
  const first = text(wire.first_name);
  const last = text(wire.last_name);
  const roleType = text(wire.role_type).toLowerCase();
  const email = text(wire.user_email);
  return {
    id: text(wire.user_id),
    user: {
      id: text(wire.user_id),
      name: `${first} ${last}`.trim(),
      email,
      role: registrationRoles[roleType] ?? 'Owner',
      avatarInitials: `${first.charAt(0)}${last.charAt(0)}`.toUpperCase(),
    },
    organization: {
      id: text(wire.organization_id),
      name: text(wire.organization_name),
      businessEmail: email,
      phone: '',
      currency: 'KES',
      timezone: 'Africa/Nairobi',
    },
    authenticatedAt: now.toISOString(),
    method: 'email',
    permissions: Array.isArray(wire.permissions) ? (wire.permissions.filter((p) => typeof p === 'string') as PermissionKey[]) : [],
  };
}

/** Creates the workspace and its owner; the answer's token becomes the transport's bearer token. */
export async function registerWorkspace(form: RegistrationForm, transport: Transport = api): Promise<Session> {
  const wire = await transport.post<WireRegistration>(
    '/api/v1/auth/register',
    {
      organization_name: form.organizationName.trim(),
      organization_slug: form.organizationSlug.trim(),
      first_name: form.firstName.trim(),
      last_name: form.lastName.trim(),
      email: form.email.trim().toLowerCase(),
      password: form.password,
    },
    { skipAuth: true },
  );
  transport.setAccessToken(typeof wire.access_token === 'string' ? wire.access_token : undefined);
  return sessionFromRegistration(wire);
}
