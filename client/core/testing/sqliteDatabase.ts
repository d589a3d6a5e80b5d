import BetterSqlite3 from 'better-sqlite3';
import type { Database, SqlRow, SqlValue } from '../host/bridge';
import { readHostMigrations } from './hostMigrations';

/** The migrations the host applies on load, read from the host's source. */
export const CACHE_DB_MIGRATIONS = readHostMigrations().map((m) => m.sql);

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
