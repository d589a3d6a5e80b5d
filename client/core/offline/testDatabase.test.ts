// @vitest-environment node
import BetterSqlite3 from 'better-sqlite3';
import { describe, expect, it } from 'vitest';
import { readHostMigrations } from '../testing/hostMigrations';
import { openSqliteDatabase } from '../testing/sqliteDatabase';

type Column = { name: string; type: string; notnull: number; dflt_value: unknown; pk: number };

function schemaOf(db: BetterSqlite3.Database) {
  const tables = (db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").all() as { name: string }[]).map((t) => t.name);
  return Object.fromEntries(tables.map((t) => [t, db.prepare(`PRAGMA table_info(${t})`).all() as Column[]]));
}

describe("the offline tests' database", () => {
  it("is built by the host's own migrations, in order, and has what the cache and the queue use", () => {
    const migrations = readHostMigrations();
    expect(migrations.map((m) => m.number)).toEqual(migrations.map((_, i) => i + 1));

    // Applied one by one, as the host does, to a database of our own.
    const reference = new BetterSqlite3(':memory:');
    for (const { sql } of migrations) reference.exec(sql);
    const test = openSqliteDatabase();
    expect(schemaOf(test.raw)).toEqual(schemaOf(reference));
    expect(Object.keys(schemaOf(test.raw))).toEqual(expect.arrayContaining(['cache_entries', 'offline_mutation_queue']));
    reference.close();
    void test.close();
  });

  it('reads entries split over several literals, with escaped quotes', () => {
    const source = `{ {1, "first", "CREATE TABLE a (x TEXT DEFAULT \\"q\\", "\n       "y INTEGER);"}, {2, "second", "CREATE TABLE b (z);"} }`;
    expect(readHostMigrations(source)).toEqual([
      { number: 1, name: 'first', sql: 'CREATE TABLE a (x TEXT DEFAULT "q", y INTEGER);' },
      { number: 2, name: 'second', sql: 'CREATE TABLE b (z);' },
    ]);
  });
});
