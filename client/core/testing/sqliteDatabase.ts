import BetterSqlite3 from 'better-sqlite3';
import type { Database, SqlRow, SqlValue } from '../host/bridge';

/** The two migrations the host applies on load, verbatim. */
export const CACHE_DB_MIGRATIONS = [
  'CREATE TABLE IF NOT EXISTS cache_entries (entity_type TEXT NOT NULL, cache_key TEXT NOT NULL, payload_json TEXT NOT NULL, cached_at INTEGER NOT NULL, PRIMARY KEY (entity_type, cache_key));',
  'CREATE TABLE IF NOT EXISTS offline_mutation_queue (operation_id TEXT PRIMARY KEY NOT NULL, idempotency_key TEXT NOT NULL UNIQUE, method TEXT NOT NULL, path TEXT NOT NULL, body_json TEXT, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, expected_version INTEGER, status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, next_attempt_at INTEGER NOT NULL, last_error TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);',
];

/** The same database handle the host bridge gives, over a real SQLite file (in memory by default). */
export function openSqliteDatabase(file = ':memory:'): Database & { raw: BetterSqlite3.Database } {
  const raw = new BetterSqlite3(file);
  for (const migration of CACHE_DB_MIGRATIONS) raw.exec(migration);
  return {
    raw,
    async execute(query: string, values: SqlValue[] = []) {
      const result = raw.prepare(query).run(...values);
      return { rowsAffected: result.changes, lastInsertId: Number(result.lastInsertRowid) };
    },
    async select<R extends SqlRow = SqlRow>(query: string, values: SqlValue[] = []) {
      return raw.prepare(query).all(...values) as R[];
    },
    async close() {
      raw.close();
      return true;
    },
  };
}
