import { isApiError } from '../../core/api/apiError';

export const REASON_MIN = 10;
export const REASON_MAX = 500;

/** Length in characters of the trimmed reason, which is what the limits count. */
export function reasonLength(reason: string): number {
  return [...reason.trim()].length;
}

export function reasonReady(reason: string): boolean {
  const n = reasonLength(reason);
  return n >= REASON_MIN && n <= REASON_MAX;
}

/** What a failed call says to the operator: the server's own text, else the fallback. */
export function failureMessage(failure: unknown, fallback: string): string {
  if (isApiError(failure)) return failure.detail && !/^[a-z_]+$/.test(failure.detail) ? failure.detail : fallback;
  if (failure instanceof Error && failure.message) return failure.message;
  return fallback;
}

/** Underscores read as spaces in status labels. */
export function spaced(value: string): string {
  return value.replaceAll('_', ' ');
}

/** "platform.user.mfa_reset" reads "user mfa reset". */
export function readableAction(action: string): string {
  return action.replace(/^platform\./, '').replace(/[._]/g, ' ');
}

export function severityTone(severity: string): 'error' | 'warning' | 'info' {
  return severity === 'critical' ? 'error' : severity === 'warning' ? 'warning' : 'info';
}

export const MANDATORY_MFA_ROLES: readonly string[] = ['platform_owner', 'platform_admin', 'security_admin'];

const dateFormat = new Intl.DateTimeFormat('en-KE', { day: '2-digit', month: 'short', year: 'numeric' });
const dateTimeFormat = new Intl.DateTimeFormat('en-KE', { dateStyle: 'medium', timeStyle: 'short' });

function valid(iso: string | undefined): Date | undefined {
  if (!iso) return undefined;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? undefined : d;
}

export function formatDate(iso: string | undefined): string {
  const d = valid(iso);
  return d ? dateFormat.format(d) : 'Not available';
}

export function formatDateTime(iso: string | undefined): string {
  const d = valid(iso);
  return d ? dateTimeFormat.format(d) : 'Not available';
}
