import { isApiError } from '../api/apiError';

export type SignInErrorCode =
  | 'account_not_found'
  | 'incorrect_password'
  | 'invalid_credentials'
  | 'authentication_required'
  | 'session_expired'
  | 'account_inactive'
  | 'workspace_not_found'
  | 'workspace_access_denied'
  | 'backend_unavailable'
  | 'request_timeout'
  | 'unknown_auth_error';

export const SIGN_IN_MESSAGES: Record<SignInErrorCode, string> = {
  account_not_found: 'No account exists with this email address.',
  incorrect_password: 'Incorrect password. Please try again.',
  invalid_credentials: 'Check your email, password, and Workspace URL, then try again.',
  authentication_required: 'You need to sign in to continue.',
  session_expired: 'Your session has expired. Please sign in again.',
  account_inactive: 'This account is deactivated. Contact your administrator.',
  workspace_not_found: 'No workspace exists with this URL. Check the spelling and try again.',
  workspace_access_denied: "You don't have access to this workspace.",
  backend_unavailable: "Can't reach the Quorvia backend. Make sure it's running and try again.",
  request_timeout: 'The request timed out. Check your connection and try again.',
  unknown_auth_error: 'Sign-in failed. Please try again.',
};

const includesAny = (text: string, parts: readonly string[]) => parts.some((part) => text.includes(part));

/** The engine's own fetch failure (no answer at all), as opposed to a program error. */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof TypeError && /fetch|network|load failed/i.test(error.message);
}

function unauthorisedCode(detail: string): SignInErrorCode {
  if (detail.includes('no account exists')) return 'account_not_found';
  if (detail.includes('incorrect password')) return 'incorrect_password';
  if (detail.includes('invalid credentials') || detail === 'invalid_credentials') return 'invalid_credentials';
  if (includesAny(detail, ['token expired', 'invalid token', 'not authenticated', 'refresh token'])) {
    return 'session_expired';
  }
  return 'authentication_required';
}

function forbiddenCode(detail: string): SignInErrorCode {
  if (includesAny(detail, ['deactivated', 'account inactive', 'suspended'])) return 'account_inactive';
  if (detail.includes('no workspace exists')) return 'workspace_not_found';
  return 'workspace_access_denied';
}

export function signInErrorCode(error: unknown): SignInErrorCode {
  if (isApiError(error)) {
    const detail = error.detail.toLowerCase();
    if (error.status === 0) return error.detail === 'request_timeout' ? 'request_timeout' : 'backend_unavailable';
    if (error.status === 401) return unauthorisedCode(detail);
    if (error.status === 403) return forbiddenCode(detail);
    return 'unknown_auth_error';
  }
  return isNetworkFailure(error) ? 'backend_unavailable' : 'unknown_auth_error';
}

export function signInMessage(error: unknown): string {
  return SIGN_IN_MESSAGES[signInErrorCode(error)];
}

export function mfaMessage(error: unknown): string {
  if (isApiError(error)) {
    if (error.status === 0) return SIGN_IN_MESSAGES[error.detail === 'request_timeout' ? 'request_timeout' : 'backend_unavailable'];
    if (error.status === 401) return 'Invalid authentication code. Please try again.';
    if (error.status === 400) return 'This login session is no longer valid. Please sign in again.';
  }
  return 'Something went wrong. Please try again.';
}
