import { isOfflineError } from '../api/apiError';
import type { Database } from '../host/bridge';

export type CachedResult<T> = { data: T; fromCache: boolean; isOffline: boolean };

export type ReadCacheDependencies = {
  openDatabase: () => Promise<Database>;
  /** The signed-in account; without one nothing is stored or served. */
  accountKey: () => string | undefined;
  now?: () => number;
};

const UPSERT =
  'INSERT INTO cache_entries (entity_type, cache_key, payload_json, cached_at) VALUES (?, ?, ?, ?) ' +
  'ON CONFLICT(entity_type, cache_key) DO UPDATE SET payload_json = excluded.payload_json, cached_at = excluded.cached_at';
const READ = 'SELECT payload_json FROM cache_entries WHERE entity_type = ? AND cache_key = ?';

export type ReadCache = ReturnType<typeof createReadCache>;

export function createReadCache(deps: ReadCacheDependencies) {
  const now = deps.now ?? Date.now;
  const writes = new Set<Promise<void>>();
  // Features name the entity types they cache through their manifests; others load straight through.
  const entityTypes = new Set<string>();

  async function writeEntry(entityType: string, cacheKey: string, value: unknown): Promise<void> {
    try {
      const payload = JSON.stringify(value);
      if (payload === undefined) return;
      const db = await deps.openDatabase();
      await db.execute(UPSERT, [entityType, cacheKey, payload, now()]);
    } catch {
      // The cache never makes a load fail.
    }
  }

  async function readEntry(entityType: string, cacheKey: string): Promise<unknown> {
    try {
      const db = await deps.openDatabase();
      const [row] = await db.select<{ payload_json: string }>(READ, [entityType, cacheKey]);
      return row ? (JSON.parse(row.payload_json) as unknown) : undefined;
    } catch {
      return undefined;
    }
  }

  async function loadWithCache<T>(
    entityType: string,
    fetch: () => Promise<T>,
    accountKey: string | undefined = deps.accountKey(),
  ): Promise<CachedResult<T>> {
    const cacheKey = entityTypes.has(entityType) ? accountKey : undefined;
    let data: T;
    try {
      data = await fetch();
    } catch (error) {
      if (!isOfflineError(error) || cacheKey === undefined) throw error;
      const stored = await readEntry(entityType, cacheKey);
      if (stored === undefined) throw error;
      return { data: stored as T, fromCache: true, isOffline: true };
    }
    if (cacheKey !== undefined) {
      const write = writeEntry(entityType, cacheKey, data).finally(() => writes.delete(write));
      writes.add(write);
    }
    return { data, fromCache: false, isOffline: false };
  }

  return {
    loadWithCache,
    registerEntityTypes(types: readonly string[]) {
      for (const type of types) entityTypes.add(type);
    },
    entityTypes: (): ReadonlySet<string> => entityTypes,
    readEntry,
    writeEntry,
    /** Resolves once the background writes started so far have ended. */
    settled: async () => {
      await Promise.all([...writes]);
    },
  };
}
