import { isApiError } from '../../core/api/apiError';
import { api, type Transport } from '../../core/api/transport';

/** What an accept link invites its holder to, as the server describes it. */
export type InvitationPreview = {
  email: string;
  organizationName: string;
  organizationSlug: string;
  roleName: string;
  expiresAt: string;
  hasAccount: boolean;
};

export type JoinValues = { firstName: string; lastName: string; password: string; confirmPassword: string };
export type JoinField = keyof JoinValues;
export type JoinErrors = Partial<Record<JoinField, string>>;

export const emptyJoin: JoinValues = { firstName: '', lastName: '', password: '', confirmPassword: '' };

const MIN_PASSWORD = 8;
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The accept token from a link's address; the link carries it as `token`. */
export function tokenFromSearch(search: string): string {
  return new URLSearchParams(search).get('token')?.trim() ?? '';
}

export function mapPreview(wire: Record<string, unknown>): InvitationPreview {
  return {
    email: text(wire.email),
    organizationName: text(wire.organization_name),
    organizationSlug: text(wire.organization_slug),
    roleName: text(wire.role_name),
    expiresAt: text(wire.expires_at),
    hasAccount: wire.has_account === true,
  };
}

/** A new account needs its name and a confirmed password; an existing one only its password. */
export function validateJoin(values: JoinValues, hasAccount: boolean): JoinErrors {
  const errors: JoinErrors = {};
  if (hasAccount) {
    if (values.password === '') errors.password = 'Password is required.';
    return errors;
  }
  if (values.firstName.trim() === '') errors.firstName = 'First name is required.';
  if (values.lastName.trim() === '') errors.lastName = 'Last name is required.';
  if (Array.from(values.password).length < MIN_PASSWORD) errors.password = `Password must be at least ${MIN_PASSWORD} characters.`;
  else if (values.confirmPassword !== values.password) errors.confirmPassword = 'Passwords do not match.';
  return errors;
}

/** The text a failed preview or join shows. */
export function describeJoinFailure(failure: unknown): string {
  if (isApiError(failure)) {
    if (failure.status === 0) return 'The workspace server could not be reached. Check your connection and try again.';
    if (failure.status === 404) return 'This invitation link is not valid. Ask your administrator for a new one.';
    if (failure.detail && !/^[a-z_]+$/.test(failure.detail)) return failure.detail;
  }
  return 'Something went wrong while joining. Please try again.';
}

export function createJoinService(transport: Transport = api) {
  return {
    async preview(token: string): Promise<InvitationPreview> {
      return mapPreview(await transport.post<Record<string, unknown>>('/api/v1/team/invitations/preview', { token }, { skipAuth: true }));
    },
    async accept(token: string, values: JoinValues, hasAccount: boolean): Promise<void> {
      const body: Record<string, unknown> = { token, password: values.password };
      if (!hasAccount) {
        body.first_name = values.firstName.trim();
        body.last_name = values.lastName.trim();
      }
      await transport.post('/api/v1/team/invitations/accept', body, { skipAuth: true });
    },
  };
}

export type JoinService = ReturnType<typeof createJoinService>;
