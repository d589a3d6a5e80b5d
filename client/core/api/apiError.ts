/** The one error the transport fails with. `status` 0 means no response came. */
export class ApiError extends Error {
  readonly status: number;
  readonly detail: string;
  readonly field?: string;

  constructor(status: number, detail: string, field?: string) {
    super(`API error ${status}: ${detail}`);
    this.name = 'ApiError';
    this.status = status;
    this.detail = detail;
    if (field !== undefined) this.field = field;
  }
}

export function isApiError(value: unknown): value is ApiError {
  return value instanceof ApiError;
}

/** No response reached the client: the time limit or a network failure. */
export function isOfflineError(value: unknown): value is ApiError {
  return isApiError(value) && value.status === 0;
}
