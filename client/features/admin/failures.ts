import { isApiError } from '../../core/api/apiError';

/** The message a person should read: the server's detail rather than the transport's wrapper. */
export function messageOf(failure: unknown, fallback = 'Something went wrong.'): string {
  if (isApiError(failure)) return failure.detail || fallback;
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

/** A server without the write endpoint (404 with no record named, or 405): the change stays in the store. */
export function isMissingEndpoint(failure: unknown): boolean {
  return isApiError(failure) && (failure.status === 405 || (failure.status === 404 && failure.detail === 'Not found.'));
}
