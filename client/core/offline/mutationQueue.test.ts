// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/apiError';
import { openSqliteDatabase } from '../testing/sqliteDatabase';
import { createMutationQueue, type SendMutation } from './mutationQueue';

const T0 = 1_700_000_000_000;
const customerWrite = {
  idempotencyKey: 'customer:c1:v3:abc',
  method: 'PATCH',
  path: '/api/v1/customers/c1',
  body: { phone: '+254700000001', expected_version: 3 },
  entityType: 'customer',
  entityId: 'c1',
  expectedVersion: 3,
  now: T0,
};

function setup() {
  const db = openSqliteDatabase();
  let account: string | undefined = 'org1:u1';
  let uuid = 0;
  const send = vi.fn<SendMutation>(async () => ({}));
  const queue = createMutationQueue({
    openDatabase: async () => db,
    accountKey: () => account,
    send,
    clock: () => T0,
    randomUUID: () => `op-${++uuid}`,
  });
  const rows = () => db.raw.prepare('SELECT * FROM offline_mutation_queue ORDER BY created_at').all() as Record<string, unknown>[];
  return { db, queue, send, rows, signIn: (key: string | undefined) => (account = key) };
}

const failWith = (...errors: unknown[]): SendMutation => {
  const queue = [...errors];
  return async () => {
    const next = queue.shift();
    if (next !== undefined) throw next;
    return {};
  };
};

describe('enqueue validation', () => {
  it.each([
    [{ idempotencyKey: '   ' }, 'Offline mutations require an idempotency key.'],
    [{ path: '/customers/c1' }, 'Offline mutation path must be an API path.'],
    [{ path: '/api/v1/conversations/k1/messages' }, 'Outbound message mutations are not queueable offline.'],
    [{ path: '/api/v1/conversations/k1/MESSAGES/' }, 'Outbound message mutations are not queueable offline.'],
    [{ path: '/api/v1/conversations/k1/messages?draft=0' }, 'Outbound message mutations are not queueable offline.'],
    [{ path: '/api/v1/broadcasts/b1/send' }, 'Outbound message mutations are not queueable offline.'],
    [{ body: { profile: { refreshToken: 'x' } } }, 'Offline mutation payload contains a sensitive credential field.'],
    [{ body: { items: [{ Authorization: 'x' }] } }, 'Offline mutation payload contains a sensitive credential field.'],
    [{ body: { access_token: 'x' } }, 'Offline mutation payload contains a sensitive credential field.'],
  ])('refuses %o', async (change, message) => {
    const { queue, rows } = setup();
    await expect(queue.enqueue({ ...customerWrite, ...change })).rejects.toThrow(message);
    expect(rows()).toEqual([]);
  });

  it('refuses a circular body', async () => {
    const { queue } = setup();
    const body: Record<string, unknown> = { a: 1 };
    body.self = body;
    await expect(queue.enqueue({ ...customerWrite, body })).rejects.toThrow(
      'Offline mutation payload contains a circular value.',
    );
  });

  it.each([
    ['/api/v1/conversations/k1/messagesx'],
    ['/api/v1/conversations/k1/messages-archive'],
    ['/api/v1/customers/c1/sender'],
  ])('accepts %s', async (path) => {
    const { queue } = setup();
    await expect(queue.enqueue({ ...customerWrite, path })).resolves.toMatchObject({ path });
  });

  it('accepts the word password as a value', async () => {
    const { queue } = setup();
    await expect(queue.enqueue({ ...customerWrite, body: { note: 'password' } })).resolves.toMatchObject({
      body: { note: 'password' },
    });
  });
});

describe('enqueue', () => {
  it('stores the row and returns it as read back', async () => {
    const { queue, rows } = setup();
    const stored = await queue.enqueue(customerWrite);
    expect(stored).toEqual({
      operationId: 'op-1',
      idempotencyKey: 'customer:c1:v3:abc',
      accountKey: 'org1:u1',
      method: 'PATCH',
      path: '/api/v1/customers/c1',
      body: { phone: '+254700000001', expected_version: 3 },
      entityType: 'customer',
      entityId: 'c1',
      expectedVersion: 3,
      status: 'pending',
      attempts: 0,
      nextAttemptAt: T0,
      createdAt: T0,
      updatedAt: T0,
    });
    expect(rows()[0]).toMatchObject({ body_json: JSON.stringify(customerWrite.body), last_error: null });
  });

  it('keeps one row for a key queued twice and returns the first', async () => {
    const { queue, rows } = setup();
    const first = await queue.enqueue(customerWrite);
    const second = await queue.enqueue({ ...customerWrite, body: { phone: 'other' }, now: T0 + 5 });
    expect(second).toEqual(first);
    expect(rows()).toHaveLength(1);
  });

  it('stores null for a write without a body and reads it back as absent', async () => {
    const { queue, rows } = setup();
    const { body: _body, expectedVersion: _v, ...bare } = customerWrite;
    const stored = await queue.enqueue({ ...bare, method: 'DELETE' });
    expect(rows()[0]).toMatchObject({ body_json: null, expected_version: null });
    expect('body' in stored || 'expectedVersion' in stored).toBe(false);
  });

  it('reports an unavailable database to the caller', async () => {
    const queue = createMutationQueue({
      openDatabase: () => Promise.reject(new Error('The desktop host is not available.')),
      accountKey: () => 'org1:u1',
      send: async () => ({}),
    });
    await expect(queue.enqueue(customerWrite)).rejects.toThrow('The desktop host is not available.');
  });
});

describe('replay', () => {
  it('sends due rows in creation order with the idempotency key and deletes them', async () => {
    const { queue, send, rows } = setup();
    await queue.enqueue({ ...customerWrite, idempotencyKey: 'b', now: T0 + 1 });
    await queue.enqueue({ ...customerWrite, idempotencyKey: 'a', now: T0 });
    await queue.enqueue({ ...customerWrite, idempotencyKey: 'later', now: T0 + 60_000 });
    const summary = await queue.replay(send, { now: T0 + 10 });
    expect(summary).toEqual({ attempted: 2, succeeded: 2, retried: 0, conflicts: 0, failed: 0 });
    expect(send.mock.calls.map((c) => c[3].idempotencyKey)).toEqual(['a', 'b']);
    expect(send.mock.calls[0]!.slice(0, 3)).toEqual(['PATCH', '/api/v1/customers/c1', customerWrite.body]);
    expect(rows().map((r) => r.idempotency_key)).toEqual(['org1:u1#later']);
  });

  it('backs off 1, 2, 4 and 8 s across four 503s, then delivers', async () => {
    const { queue, rows } = setup();
    await queue.enqueue(customerWrite);
    const send = failWith(...Array.from({ length: 4 }, () => new ApiError(503, 'Service Unavailable')));
    let t = T0;
    for (const [attempts, delay] of [[1, 1000], [2, 2000], [3, 4000], [4, 8000]] as const) {
      expect(await queue.replay(send, { now: t })).toMatchObject({ attempted: 1, retried: 1 });
      expect(rows()[0]).toMatchObject({ status: 'pending', attempts, next_attempt_at: t + delay, last_error: '503:Service Unavailable' });
      expect(await queue.replay(send, { now: t + delay - 1 })).toMatchObject({ attempted: 0 });
      t += delay;
    }
    expect(await queue.replay(send, { now: t })).toMatchObject({ attempted: 1, succeeded: 1 });
    expect(rows()).toEqual([]);
  });

  it.each([
    ['five 503s', Array.from({ length: 5 }, () => new ApiError(503, 'down')), 5, '503:down'],
    ['five offline passes', Array.from({ length: 5 }, () => new ApiError(0, 'backend_unavailable')), 5, '0:backend_unavailable'],
  ])('marks the row failed after %s', async (_name, errors, attempts, lastError) => {
    const { queue, rows } = setup();
    await queue.enqueue(customerWrite);
    const send = failWith(...errors);
    for (let pass = 0; pass < 5; pass += 1) await queue.replay(send, { now: T0 + 1_000_000 * pass });
    expect(rows()[0]).toMatchObject({ status: 'failed', attempts, last_error: lastError });
    expect(await queue.replay(send, { now: T0 + 10_000_000 })).toMatchObject({ attempted: 0 });
  });

  it.each([
    ['422', new ApiError(422, 'Phone is invalid'), { status: 'failed', attempts: 1, last_error: '422:Phone is invalid' }, { failed: 1 }],
    ['409', new ApiError(409, 'Version mismatch'), { status: 'conflict', attempts: 0, last_error: '409:Version mismatch' }, { conflicts: 1 }],
    ['a plain error', new Error('socket closed'), { status: 'pending', attempts: 1, last_error: 'socket closed' }, { retried: 1 }],
    ['429', new ApiError(429, 'slow down'), { status: 'pending', attempts: 1 }, { retried: 1 }],
    ['a non-error value', 'weird', { status: 'pending', last_error: 'offline mutation failed' }, { retried: 1 }],
  ])('handles %s', async (_name, error, row, counts) => {
    const { queue, rows } = setup();
    await queue.enqueue(customerWrite);
    const summary = await queue.replay(failWith(error), { now: T0 });
    expect(summary).toMatchObject({ attempted: 1, ...counts });
    expect(rows()[0]).toMatchObject({ ...row, updated_at: T0 });
  });

  it('sends a row left in flight by an interrupted pass again', async () => {
    const { queue, db, send } = setup();
    await queue.enqueue(customerWrite);
    db.raw.prepare("UPDATE offline_mutation_queue SET status = 'in_flight'").run();
    expect(await queue.replay(send, { now: T0 })).toMatchObject({ succeeded: 1 });
  });

  it('sends a row only under the account that queued it', async () => {
    const { queue, send, signIn, rows } = setup();
    await queue.enqueue(customerWrite);
    signIn('org1:u2');
    expect(await queue.replay(send, { now: T0 })).toMatchObject({ attempted: 0 });
    signIn('org2:u1');
    await queue.enqueue(customerWrite);
    expect(rows()).toHaveLength(2);
    expect(await queue.replay(send, { now: T0 })).toMatchObject({ attempted: 1 });
    signIn(undefined);
    expect(await queue.replay(send, { now: T0 })).toMatchObject({ attempted: 0 });
    signIn('org1:u1');
    expect(await queue.replay(send, { now: T0 })).toMatchObject({ attempted: 1, succeeded: 1 });
    expect(rows()).toEqual([]);
  });

  it('treats a failed delete as a failed send', async () => {
    const { queue, db, rows } = setup();
    await queue.enqueue(customerWrite);
    const execute = db.execute.bind(db);
    db.execute = async (query, values) => {
      if (query.startsWith('DELETE')) throw new Error('database is locked');
      return execute(query, values);
    };
    expect(await queue.replay(async () => ({}), { now: T0 })).toMatchObject({ retried: 1 });
    expect(rows()[0]).toMatchObject({ status: 'pending', attempts: 1, last_error: 'database is locked' });
  });

  it('runs one pass for two online events in quick succession', async () => {
    const { queue, send } = setup();
    await queue.enqueue(customerWrite);
    const first = queue.replayOnce();
    const second = queue.replayOnce();
    expect(second).toBe(first);
    await first;
    expect(send).toHaveBeenCalledTimes(1);
    await queue.replayOnce();
    expect(send).toHaveBeenCalledTimes(1);
  });
});
