import { ApiError, isApiError } from './apiError';
import { configuredOrigin } from './origin';
import { sendOnce, type HttpMethod, type RequestBody, type RequestOptions } from './request';

export type TransportConfig = {
  /** Already normalised origin. */
  origin: string;
  fetchImpl?: typeof fetch;
};

export type Transport = {
  readonly origin: string;
  get<T = unknown>(path: string, options?: RequestOptions): Promise<T>;
  post<T = unknown>(path: string, body?: RequestBody, options?: RequestOptions): Promise<T>;
  put<T = unknown>(path: string, body: RequestBody, options?: RequestOptions): Promise<T>;
  patch<T = unknown>(path: string, body: RequestBody, options?: RequestOptions): Promise<T>;
  delete<T = unknown>(path: string, body?: RequestBody, options?: RequestOptions): Promise<T>;
  mutate<T = unknown>(
    method: HttpMethod,
    path: string,
    body: RequestBody,
    options: { idempotencyKey: string; signal?: AbortSignal },
  ): Promise<T>;
  setAccessToken(token: string | undefined | null): void;
  getAccessToken(): string | undefined;
  clearAccessToken(): void;
  /** Exchanges the refresh cookie for a new access token, one exchange at a time. */
  refreshAccessToken(): Promise<string>;
};

const AUTH_PREFIX = '/api/v1/auth/';

export function createTransport(config: TransportConfig): Transport {
  const fetchImpl = config.fetchImpl ?? ((input, init) => globalThis.fetch(input, init));
  let accessToken: string | undefined;
  let refreshInFlight: Promise<string> | undefined;

  async function runRefresh(): Promise<string> {
    // No time limit and no bearer header: the cookie alone proves the session.
    const response = await fetchImpl(`${config.origin}/api/v1/auth/refresh`, {
      method: 'POST',
      headers: { Accept: 'application/json' },
      credentials: 'include',
    });
    if (response.status < 200 || response.status > 299) {
      throw new ApiError(response.status, 'session_expired');
    }
    let token: unknown;
    try {
      token = ((await response.json()) as { access_token?: unknown } | null)?.access_token;
    } catch {
      token = undefined;
    }
    if (typeof token !== 'string' || token === '') throw new ApiError(401, 'session_expired');
    accessToken = token;
    return token;
  }

  function refreshAccessToken(): Promise<string> {
    if (!refreshInFlight) {
      refreshInFlight = runRefresh().finally(() => {
        refreshInFlight = undefined;
      });
    }
    return refreshInFlight;
  }

  function attempt(method: string, path: string, body: RequestBody, options: RequestOptions) {
    return sendOnce({ origin: config.origin, method, path, body, options, token: accessToken, fetchImpl });
  }

  async function request<T>(
    method: string,
    path: string,
    body: RequestBody,
    options: RequestOptions = {},
  ): Promise<T> {
    try {
      return (await attempt(method, path, body, options)) as T;
    } catch (error) {
      if (!isApiError(error) || error.status !== 401 || path.startsWith(AUTH_PREFIX)) throw error;
    }
    await refreshAccessToken();
    return (await attempt(method, path, body, options)) as T;
  }

  return {
    origin: config.origin,
    get: (path, options) => request('GET', path, undefined, options),
    post: (path, body, options) => request('POST', path, body, options),
    put: (path, body, options) => request('PUT', path, body, options),
    patch: (path, body, options) => request('PATCH', path, body, options),
    delete: (path, body, options) => request('DELETE', path, body, options),
    mutate: (method, path, body, options) => request(method, path, body, options),
    setAccessToken(token) {
      accessToken = token ?? undefined;
    },
    getAccessToken: () => accessToken,
    clearAccessToken() {
      accessToken = undefined;
    },
    refreshAccessToken,
  };
}

/** The program's one transport, aimed at the origin fixed at build time. */
export const api: Transport = createTransport({ origin: configuredOrigin() });
