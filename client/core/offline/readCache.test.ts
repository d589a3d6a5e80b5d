// @vitest-environment node
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it, onTestFinished } from 'vitest';
import { ApiError } from '../api/apiError';
import { openSqliteDatabase } from '../testing/sqliteDatabase';
import { databaseOnce } from './databaseOnce';
import { createReadCache } from './readCache';

const offline = () => Promise.reject(new ApiError(0, 'backend_unavailable'));

function setup(file?: string) {
  const db = openSqliteDatabase(file);
  let account: string | undefined = 'org1:u1';
  const cache = createReadCache({ openDatabase: async () => db, accountKey: () => account, now: () => 1234 });
  cache.registerEntityTypes(['customers', 'orders', 'tickets', 'segments']);
  return { db, cache, signIn: (key: string | undefined) => (account = key) };
}

describe('offline read cache', () => {
  it('serves the last successful page-2 search result to an offline page-1 load', async () => {
    const { cache, db } = setup();
    const page2 = { items: [{ id: 'c7', firstName: 'Amina' }], total: 11, page: 2, pageSize: 10, pages: 2 };
    await expect(cache.loadWithCache('customers', async () => page2)).resolves.toEqual({
      data: page2,
      fromCache: false,
      isOffline: false,
    });
    await cache.settled();
    expect(db.raw.prepare('SELECT * FROM cache_entries').all()).toEqual([
      { entity_type: 'customers', cache_key: 'org1:u1', payload_json: JSON.stringify(page2), cached_at: 1234 },
    ]);
    await expect(cache.loadWithCache('customers', offline)).resolves.toEqual({
      data: page2,
      fromCache: true,
      isOffline: true,
    });
  });

  it('keeps one row per entity type and account, replaced by the next success', async () => {
    const { cache, db } = setup();
    await cache.loadWithCache('orders', async () => ['first']);
    await cache.settled();
    await cache.loadWithCache('orders', async () => ['second']);
    await cache.settled();
    expect(db.raw.prepare('SELECT payload_json FROM cache_entries').all()).toEqual([{ payload_json: '["second"]' }]);
  });

  it.each([
    ['a server error', new ApiError(500, 'boom')],
    ['a refusal', new ApiError(403, 'Forbidden')],
    ['a plain error', new Error('mapping failed')],
  ])('lets %s through even with a stored copy', async (_name, failure) => {
    const { cache } = setup();
    await cache.loadWithCache('tickets', async () => ['stored']);
    await cache.settled();
    await expect(cache.loadWithCache('tickets', () => Promise.reject(failure))).rejects.toBe(failure);
  });

  it('fails with status 0 when nothing was stored', async () => {
    const { cache } = setup();
    await expect(cache.loadWithCache('products', offline)).rejects.toMatchObject({ status: 0 });
  });

  it('serves a copy stored by an earlier run to the same account only', async () => {
    const dir = await mkdtemp(join(tmpdir(), 'quorvia-cache-'));
    onTestFinished(() => rm(dir, { recursive: true, force: true }));
    const file = join(dir, 'cache.db');
    const earlier = setup(file);
    await earlier.cache.loadWithCache('segments', async () => [{ id: 's1' }]);
    await earlier.cache.settled();
    await earlier.db.close();

    const later = setup(file);
    later.signIn('org1:u2');
    await expect(later.cache.loadWithCache('segments', offline)).rejects.toMatchObject({ status: 0 });
    later.signIn('org2:u1');
    await expect(later.cache.loadWithCache('segments', offline)).rejects.toMatchObject({ status: 0 });
    later.signIn('org1:u1');
    await expect(later.cache.loadWithCache('segments', offline)).resolves.toMatchObject({
      data: [{ id: 's1' }],
      fromCache: true,
    });
    await later.db.close();
  });

  it('neither stores nor serves anything without a signed-in account', async () => {
    const { cache, db, signIn } = setup();
    signIn(undefined);
    await cache.loadWithCache('customers', async () => ['x']);
    await cache.settled();
    expect(db.raw.prepare('SELECT COUNT(*) AS n FROM cache_entries').get()).toEqual({ n: 0 });
  });

  it('works as if no cache existed when the database cannot be opened, and opens it only once', async () => {
    let loads = 0;
    const cache = createReadCache({
      openDatabase: databaseOnce(async () => {
        loads += 1;
        throw new Error('The desktop host is not available.');
      }),
      accountKey: () => 'org1:u1',
    });
    cache.registerEntityTypes(['customers']);
    await expect(cache.loadWithCache('customers', async () => ['fresh'])).resolves.toMatchObject({ data: ['fresh'] });
    await cache.settled();
    await expect(cache.loadWithCache('customers', offline)).rejects.toMatchObject({ status: 0 });
    expect(loads).toBe(1);
  });

  it('loads an entity type no feature registered straight through, storing and serving nothing', async () => {
    const { cache, db } = setup();
    db.raw.prepare("INSERT INTO cache_entries VALUES ('reports', 'org1:u1', '[\"old\"]', 1)").run();
    await expect(cache.loadWithCache('reports', async () => ['fresh'])).resolves.toMatchObject({ data: ['fresh'] });
    await cache.settled();
    expect(db.raw.prepare('SELECT payload_json FROM cache_entries').all()).toEqual([{ payload_json: '["old"]' }]);
    await expect(cache.loadWithCache('reports', offline)).rejects.toMatchObject({ status: 0 });
  });

  it('treats unparsable stored text as no entry', async () => {
    const { cache, db } = setup();
    db.raw.prepare("INSERT INTO cache_entries VALUES ('customers', 'org1:u1', '{oops', 1)").run();
    await expect(cache.readEntry('customers', 'org1:u1')).resolves.toBeUndefined();
  });

  it('does not wait for the write before answering', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const db = openSqliteDatabase();
    const cache = createReadCache({
      openDatabase: async () => {
        await gate;
        return db;
      },
      accountKey: () => 'org1:u1',
    });
    cache.registerEntityTypes(['customers']);
    await expect(cache.loadWithCache('customers', async () => ['x'])).resolves.toMatchObject({ fromCache: false });
    release();
    await cache.settled();
    await expect(cache.readEntry('customers', 'org1:u1')).resolves.toEqual(['x']);
  });
});
