import type { InstagramOAuthReason, InstagramOAuthReturn } from './model';

const REASONS: readonly InstagramOAuthReason[] = ['provider_denied', 'missing_code', 'oauth_failed'];
export const OAUTH_PARAMS = ['instagram_oauth', 'connection_id', 'reason'] as const;

/** The Instagram Login result named by an address query, or undefined when it names none. */
export function readInstagramReturn(search: string): InstagramOAuthReturn | undefined {
  const params = new URLSearchParams(search);
  const outcome = params.get('instagram_oauth');
  if (outcome === 'success') return { outcome: 'success', connectionId: params.get('connection_id') ?? '' };
  if (outcome !== 'error') return undefined;
  const reason = params.get('reason');
  const known = REASONS.find((r) => r === reason);
  return { outcome: 'error', reason: known ?? 'oauth_failed' };
}

/** The query without the login result parameters: every other parameter kept, no "?" when none remain. */
export function withoutInstagramReturn(search: string): string {
  const params = new URLSearchParams(search);
  for (const name of OAUTH_PARAMS) params.delete(name);
  const rest = params.toString();
  return rest === '' ? '' : `?${rest}`;
}

export function instagramReturnNotice(result: InstagramOAuthReturn): string {
  if (result.outcome === 'success') return 'Instagram connected successfully. Review the connection below.';
  return `Instagram Login did not complete (${result.reason.replaceAll('_', ' ')}).`;
}
