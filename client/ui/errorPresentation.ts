export type ErrorPresentationState =
  | 'networkUnavailable'
  | 'validationRejected'
  | 'permissionRejected'
  | 'notFound'
  | 'conflict'
  | 'rateLimited'
  | 'unexpectedFailure';

export type ErrorPresentation = { state: ErrorPresentationState; message: string };

const byStatus: Readonly<Record<number, ErrorPresentation>> = {
  400: { state: 'validationRejected', message: 'The request could not be understood. Check your input and try again.' },
  401: { state: 'permissionRejected', message: 'Authentication required. Please sign in again.' },
  403: { state: 'permissionRejected', message: 'You do not have permission to perform this action.' },
  404: { state: 'notFound', message: 'The requested resource was not found.' },
  409: { state: 'conflict', message: 'This record was modified by another user. Reload the page and try again.' },
  422: { state: 'validationRejected', message: 'The submitted values are invalid.' },
  429: { state: 'rateLimited', message: 'Too many requests. Please wait a moment before trying again.' },
};

const unavailable: ErrorPresentation = {
  state: 'unexpectedFailure',
  message: 'The service is temporarily unavailable. Please try again.',
};

function statusOf(failure: unknown): number | undefined {
  if (typeof failure !== 'object' || failure === null || !('status' in failure)) return undefined;
  const { status } = failure as { status: unknown };
  return typeof status === 'number' && Number.isFinite(status) ? status : undefined;
}

function presentStatus(status: number): ErrorPresentation {
  const known = byStatus[status];
  if (known) return known;
  if (status >= 500 && status <= 504 && status !== 501) return unavailable;
  if (status >= 500) return { state: 'unexpectedFailure', message: 'An unexpected server error occurred.' };
  return { state: 'unexpectedFailure', message: 'An unexpected error occurred.' };
}

/** Turns a failed server call into one state and one message for the screen. */
export function presentError(failure: unknown): ErrorPresentation {
  const status = statusOf(failure);
  if (status === undefined && failure instanceof Error && /fetch/i.test(failure.message)) {
    return {
      state: 'networkUnavailable',
      message: 'Unable to reach the server. Check your connection and try again.',
    };
  }
  if (status !== undefined) return presentStatus(status);
  return { state: 'unexpectedFailure', message: 'An unexpected error occurred. Please try again.' };
}
