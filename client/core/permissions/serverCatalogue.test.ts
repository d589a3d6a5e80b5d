// @vitest-environment node
import BetterSqlite3 from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startLocalServer, type LocalServer } from '../testing/localServer';
import { PERMISSION_GROUPS, PERMISSION_KEYS } from './catalogue';
import { SYSTEM_ROLE_TYPES } from './role';

type Grant = { role_type: string; permission_key: string | null };

// The catalogue and the built-in roles exist twice, in the client and in the server; this
// compares them as the built server really seeds them (a new workspace, read back from its
// database once the server has stopped).
describe('the client and the server agree on permissions', () => {
  let server: LocalServer;
  let ownerPermissions: string[];
  let groups: { label: string; keys: string[] }[];
  let grants: Map<string, string[]>;

  beforeAll(async () => {
    server = await startLocalServer();
    const answer = await fetch(`${server.origin}/api/v1/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        organization_name: 'Catalogue Check',
        organization_slug: 'catalogue-check',
        first_name: 'Neema',
        last_name: 'Chebet',
        email: 'owner@catalogue.test',
        password: 'Catalogue-Check-2026',
      }),
    });
    expect(answer.status).toBe(201);
    ownerPermissions = ((await answer.json()) as { permissions: string[] }).permissions;
    await server.stop();

    const db = new BetterSqlite3(server.databaseFile, { readonly: true, fileMustExist: true });
    try {
      groups = [];
      for (const row of db.prepare('SELECT key, group_label FROM permissions ORDER BY position').all() as { key: string; group_label: string }[]) {
        if (groups.at(-1)?.label !== row.group_label) groups.push({ label: row.group_label, keys: [] });
        groups.at(-1)!.keys.push(row.key);
      }
      const rows = db
        .prepare(
          `SELECT r.role_type, p.permission_key FROM roles r LEFT JOIN role_permissions p ON p.role_id = r.id
           WHERE r.is_system = 1 AND r.organization_id = (SELECT organization_id FROM roles WHERE role_type = 'owner' LIMIT 1)`,
        )
        .all() as Grant[];
      grants = new Map();
      for (const { role_type, permission_key } of rows) {
        const keys = grants.get(role_type) ?? [];
        if (permission_key) keys.push(permission_key);
        grants.set(role_type, keys);
      }
    } finally {
      db.close();
    }
  }, 60_000);

  afterAll(async () => {
    await server?.stop();
    server?.remove();
  });

  it('has the same groups with the same keys in the same order', () => {
    expect(groups).toEqual(PERMISSION_GROUPS.map((g) => ({ label: g.label, keys: [...g.keys] })));
  });

  it('has the same built-in roles; the owner holds every key, the others a part of them', () => {
    expect([...grants.keys()].sort()).toEqual([...SYSTEM_ROLE_TYPES].sort());
    expect([...ownerPermissions].sort()).toEqual([...PERMISSION_KEYS].sort());
    expect([...(grants.get('owner') ?? [])].sort()).toEqual([...PERMISSION_KEYS].sort());
    for (const type of SYSTEM_ROLE_TYPES.filter((t) => t !== 'owner')) {
      const keys = grants.get(type) ?? [];
      expect(keys.length, type).toBeGreaterThan(0);
      expect(keys.length, type).toBeLessThan(PERMISSION_KEYS.length);
      expect(keys.filter((k) => !PERMISSION_KEYS.includes(k)), type).toEqual([]);
    }
  });
});
