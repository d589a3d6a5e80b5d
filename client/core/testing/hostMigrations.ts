import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export type HostMigration = { number: number; name: string; sql: string };

export const HOST_MIGRATIONS_SOURCE = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../../../host/src/bridge/migrations.cpp',
);

const ENTRY = /\{\s*(\d+)\s*,\s*"([^"\\]*)"\s*,((?:\s*"(?:[^"\\]|\\.)*")+)\s*\}/g;
const LITERAL = /"((?:[^"\\]|\\.)*)"/g;

/**
 * The cache database's migrations as the host applies them, read from the host's own source
 * (each entry is `{number, "name", "SQL" "continued" ...}`), so the client's test database
 * cannot drift from the desktop's.
 */
export function readHostMigrations(source = readFileSync(HOST_MIGRATIONS_SOURCE, 'utf8')): HostMigration[] {
  const found: HostMigration[] = [];
  for (const [, number, name, literals] of source.matchAll(ENTRY)) {
    const sql = [...literals!.matchAll(LITERAL)].map(([, text]) => text!.replace(/\\(["\\])/g, '$1')).join('');
    found.push({ number: Number(number), name: name!, sql });
  }
  if (found.length === 0) throw new Error(`No migrations found in ${HOST_MIGRATIONS_SOURCE}`);
  return found;
}
