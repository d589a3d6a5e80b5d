export type FakeCall = { method: string; path: string; headers: Record<string, string>; body: unknown };
export type FakeAnswer = { status: number; body?: unknown; contentType?: string } | Error;
export type FakeRoute = (call: FakeCall) => FakeAnswer | Promise<FakeAnswer>;

/** An in-process stand-in for the server: answers by "METHOD /path" and records every call. */
export function createFakeFetch(routes: Record<string, FakeRoute>) {
  const calls: FakeCall[] = [];
  const fetchImpl: typeof fetch = async (input, init) => {
    const url = new URL(String(input));
    const method = init?.method ?? 'GET';
    const headers = { ...(init?.headers as Record<string, string> | undefined) };
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : init?.body;
    const call = { method, path: url.pathname + url.search, headers, body };
    calls.push(call);
    const route = routes[`${method} ${url.pathname}`];
    const answer = route ? await route(call) : { status: 404, body: { detail: 'Not Found' } };
    if (answer instanceof Error) throw answer;
    if (answer.status === 204) return new Response(null, { status: 204 });
    return new Response(JSON.stringify(answer.body ?? {}), {
      status: answer.status,
      headers: { 'Content-Type': answer.contentType ?? 'application/json' },
    });
  };
  return { fetchImpl, calls };
}

export const json = (body: unknown, status = 200): FakeAnswer => ({ status, body });
