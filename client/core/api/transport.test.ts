// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from './apiError';
import { createTransport } from './transport';
import { sendJson, startTestServer, type Handler } from '../testing/httpServer';

let closeServer: (() => Promise<void>) | undefined;

afterEach(async () => {
  vi.useRealTimers();
  await closeServer?.();
  closeServer = undefined;
});

async function serve(handler: Handler) {
  const server = await startTestServer(handler);
  closeServer = server.close;
  return { server, transport: createTransport({ origin: server.origin }) };
}

async function failureOf(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe('transport requests', () => {
  it('sends the standard headers, the bearer token and the JSON body', async () => {
    const { server, transport } = await serve((_req, res) => sendJson(res, 200, { ok: true }));
    transport.setAccessToken('tok-1');
    const answer = await transport.mutate('PATCH', '/api/v1/customers/c1?x=1', { a: 1 }, { idempotencyKey: 'k-1' });
    expect(answer).toEqual({ ok: true });
    const sent = server.requests[0]!;
    expect(sent.method).toBe('PATCH');
    expect(sent.url).toBe('/api/v1/customers/c1?x=1');
    expect(sent.headers.accept).toBe('application/json');
    expect(sent.headers['content-type']).toBe('application/json');
    expect(sent.headers.authorization).toBe('Bearer tok-1');
    expect(sent.headers['x-idempotency-key']).toBe('k-1');
    expect(sent.body).toBe('{"a":1}');
  });

  it('leaves out the bearer with skipAuth and sends no body for a bare post', async () => {
    const { server, transport } = await serve((_req, res) => sendJson(res, 200, {}));
    transport.setAccessToken('tok-1');
    await transport.post('/api/v1/auth/login', undefined, { skipAuth: true });
    const sent = server.requests[0]!;
    expect(sent.headers.authorization).toBeUndefined();
    expect(sent.headers['content-type']).toBe('application/json');
    expect(sent.body).toBe('');
  });

  it('sends a multipart form as it is', async () => {
    const { server, transport } = await serve((_req, res) => sendJson(res, 200, {}));
    const form = new FormData();
    form.append('caption', 'hello');
    await transport.post('/api/v1/media', form);
    const sent = server.requests[0]!;
    expect(sent.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    expect(sent.body).toContain('hello');
  });

  it('resolves a 204 with no value', async () => {
    const { transport } = await serve((_req, res) => {
      res.writeHead(204);
      res.end();
    });
    await expect(transport.delete('/api/v1/tags/t1')).resolves.toBeUndefined();
  });

  it('accepts any content type that contains json', async () => {
    const { transport } = await serve((_req, res) => sendJson(res, 200, { a: 1 }, 'application/problem+json'));
    await expect(transport.get('/api/v1/x')).resolves.toEqual({ a: 1 });
  });

  it('fails a 200 with an HTML body as 502 unexpected_api_response', async () => {
    const { transport } = await serve((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<html></html>');
    });
    const error = await failureOf(transport.get('/api/v1/x'));
    expect([error.status, error.detail, error.message]).toEqual([
      502,
      'unexpected_api_response',
      'API error 502: unexpected_api_response',
    ]);
  });

  it('passes a JSON body that cannot be parsed on as a plain error', async () => {
    const { transport } = await serve((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{broken');
    });
    const error = await transport.get('/api/v1/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(ApiError);
  });
});

describe('transport error mapping', () => {
  it.each([
    ['text detail', 404, { detail: 'Customer not found' }, 'application/json', 'Customer not found', undefined],
    ['object detail', 422, { detail: { message: 'Phone is invalid', field: 'phone' } }, 'application/json', 'Phone is invalid', 'phone'],
    ['object without message', 409, { detail: { field: 'version' } }, 'application/json', 'Conflict', 'version'],
    ['HTML body', 500, '<h1>boom</h1>', 'text/html', 'Internal Server Error', undefined],
  ])('%s', async (_name, status, body, type, detail, field) => {
    const { transport } = await serve((_req, res) => {
      res.writeHead(status, { 'Content-Type': type });
      res.end(typeof body === 'string' ? body : JSON.stringify(body));
    });
    const error = await failureOf(transport.get('/api/v1/customers/1'));
    expect(error.name).toBe('ApiError');
    expect([error.status, error.detail, error.field]).toEqual([status, detail, field]);
    expect(error.message).toBe(`API error ${status}: ${detail}`);
  });

  it('maps an unreachable server to status 0 backend_unavailable', async () => {
    const { server, transport } = await serve((_req, res) => sendJson(res, 200, {}));
    await server.close();
    closeServer = undefined;
    const error = await failureOf(transport.get('/api/v1/x'));
    expect([error.status, error.detail]).toEqual([0, 'backend_unavailable']);
  });

  it('cancels a request that outlasts 12 s and reports request_timeout', async () => {
    let arrived!: () => void;
    const reached = new Promise<void>((resolve) => (arrived = resolve));
    const { server, transport } = await serve(() => arrived());
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const pending = failureOf(transport.get('/api/v1/slow'));
    await reached;
    vi.advanceTimersByTime(11_999);
    expect(server.requests).toHaveLength(1);
    vi.advanceTimersByTime(1);
    const error = await pending;
    expect([error.status, error.detail]).toEqual([0, 'request_timeout']);
  });

  it('reports a request cancelled by the caller as request_timeout', async () => {
    let arrived!: () => void;
    const reached = new Promise<void>((resolve) => (arrived = resolve));
    const { transport } = await serve(() => arrived());
    const controller = new AbortController();
    const pending = failureOf(transport.get('/api/v1/slow', { signal: controller.signal }));
    await reached;
    controller.abort();
    const error = await pending;
    expect([error.status, error.detail]).toEqual([0, 'request_timeout']);
  });
});

describe('token renewal', () => {
  it('shares one refresh among three parallel 401s and retries each with the new token', async () => {
    let refreshes = 0;
    const { server, transport } = await serve((req, res) => {
      if (req.url === '/api/v1/auth/refresh') {
        refreshes += 1;
        setTimeout(() => sendJson(res, 200, { access_token: 'fresh' }), 30);
        return;
      }
      if (req.headers.authorization === 'Bearer fresh') sendJson(res, 200, { url: req.url });
      else sendJson(res, 401, { detail: 'Token expired' });
    });
    transport.setAccessToken('stale');
    const answers = await Promise.all(['/api/v1/a', '/api/v1/b', '/api/v1/c'].map((p) => transport.get(p)));
    expect(answers).toEqual([{ url: '/api/v1/a' }, { url: '/api/v1/b' }, { url: '/api/v1/c' }]);
    expect(refreshes).toBe(1);
    const refresh = server.requests.find((r) => r.url === '/api/v1/auth/refresh')!;
    expect(refresh.method).toBe('POST');
    expect(refresh.headers.authorization).toBeUndefined();
    expect(refresh.headers['content-type']).toBeUndefined();
    expect(refresh.headers.accept).toBe('application/json');
    expect(transport.getAccessToken()).toBe('fresh');
  });

  it('does not renew a 401 under /api/v1/auth/', async () => {
    const { server, transport } = await serve((_req, res) => sendJson(res, 401, { detail: 'Not authenticated' }));
    const error = await failureOf(transport.get('/api/v1/auth/me'));
    expect([error.status, error.detail]).toEqual([401, 'Not authenticated']);
    expect(server.requests).toHaveLength(1);
  });

  it('does not renew a second 401', async () => {
    const { server, transport } = await serve((req, res) => {
      if (req.url === '/api/v1/auth/refresh') sendJson(res, 200, { access_token: 'fresh' });
      else sendJson(res, 401, { detail: 'Still no' });
    });
    const error = await failureOf(transport.get('/api/v1/x'));
    expect([error.status, error.detail]).toEqual([401, 'Still no']);
    expect(server.requests.map((r) => r.url)).toEqual(['/api/v1/x', '/api/v1/auth/refresh', '/api/v1/x']);
  });

  it.each([
    ['answered 200 without access_token', 200, {}, 401],
    ['answered 403', 403, { detail: 'nope' }, 403],
  ])('fails the waiting calls with session_expired when the refresh is %s', async (_n, status, body, expected) => {
    const { transport } = await serve((req, res) => {
      if (req.url === '/api/v1/auth/refresh') sendJson(res, status, body);
      else sendJson(res, 401, { detail: 'Token expired' });
    });
    const errors = await Promise.all([failureOf(transport.get('/api/v1/a')), failureOf(transport.get('/api/v1/b'))]);
    for (const error of errors) expect([error.status, error.detail]).toEqual([expected, 'session_expired']);
  });

  it('starts a new refresh after the previous one settled', async () => {
    let refreshes = 0;
    const { transport } = await serve((req, res) => {
      if (req.url === '/api/v1/auth/refresh') {
        refreshes += 1;
        sendJson(res, 200, { access_token: `t${refreshes}` });
      } else if (req.headers.authorization === `Bearer t${refreshes}` && refreshes > 0) {
        sendJson(res, 200, {});
      } else sendJson(res, 401, {});
    });
    await transport.get('/api/v1/a');
    transport.setAccessToken('stale');
    await transport.get('/api/v1/b');
    expect(refreshes).toBe(2);
  });
});
