import { ApiError } from './apiError';

export const REQUEST_TIMEOUT_MS = 12_000;

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/** A JSON value, or a multipart form sent as it is. */
export type RequestBody = unknown;

export type RequestOptions = {
  skipAuth?: boolean;
  idempotencyKey?: string;
  signal?: AbortSignal;
};

export type RawRequest = {
  origin: string;
  method: string;
  path: string;
  body?: RequestBody;
  options: RequestOptions;
  token: string | undefined;
  fetchImpl: typeof fetch;
};

function isForm(body: unknown): body is FormData {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

function buildHeaders(request: RawRequest): Record<string, string> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (!isForm(request.body)) headers['Content-Type'] = 'application/json';
  if (request.token && !request.options.skipAuth) headers.Authorization = `Bearer ${request.token}`;
  if (request.options.idempotencyKey !== undefined) {
    headers['X-Idempotency-Key'] = request.options.idempotencyKey;
  }
  return headers;
}

function encodeBody(body: RequestBody): BodyInit | undefined {
  if (body === undefined) return undefined;
  if (isForm(body)) return body;
  return JSON.stringify(body);
}

async function errorFromResponse(response: Response): Promise<ApiError> {
  let detail = response.statusText;
  let field: string | undefined;
  try {
    const parsed: unknown = JSON.parse(await response.text());
    const raw = (parsed as { detail?: unknown } | null)?.detail;
    if (typeof raw === 'string') {
      detail = raw;
    } else if (raw && typeof raw === 'object') {
      const { message, field: blamed } = raw as { message?: unknown; field?: unknown };
      if (typeof message === 'string') detail = message;
      if (typeof blamed === 'string') field = blamed;
    }
  } catch {
    // An unreadable error body leaves the status text as the detail.
  }
  return new ApiError(response.status, detail, field);
}

/** Sends the request once, with the time limit; no renewal here. */
export async function sendOnce(request: RawRequest): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  const callerSignal = request.options.signal;
  const onCallerAbort = () => controller.abort();
  if (callerSignal?.aborted) controller.abort();
  callerSignal?.addEventListener('abort', onCallerAbort, { once: true });

  let response: Response;
  try {
    response = await request.fetchImpl(`${request.origin}${request.path}`, {
      method: request.method,
      headers: buildHeaders(request),
      body: encodeBody(request.body),
      credentials: 'include',
      signal: controller.signal,
    });
  } catch {
    throw new ApiError(0, controller.signal.aborted ? 'request_timeout' : 'backend_unavailable');
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  }

  if (response.status < 200 || response.status > 299) throw await errorFromResponse(response);
  if (response.status === 204) return undefined;
  const contentType = (response.headers.get('content-type') ?? '').toLowerCase();
  if (!contentType.includes('json')) throw new ApiError(502, 'unexpected_api_response');
  return response.json();
}
