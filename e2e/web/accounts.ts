import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

type DemoMember = { email: string; password: string; role: string; first_name: string; last_name: string };
type DemoWorkspace = { name: string; slug: string; mfa_required_roles: string[]; members: DemoMember[] };

const file = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../server/demo/data/workspaces.json');
const demo = JSON.parse(readFileSync(file, 'utf8')) as { workspaces: DemoWorkspace[] };

export type Account = DemoMember & { slug: string; workspace: string; mfaRequired: boolean };

export const accounts: Account[] = demo.workspaces.flatMap((w) =>
  w.members.map((m) => ({ ...m, slug: w.slug, workspace: w.name, mfaRequired: w.mfa_required_roles.includes(m.role) })),
);

export function accountFor(predicate: (account: Account) => boolean): Account {
  const found = accounts.find(predicate);
  if (!found) throw new Error('No demo account matches');
  return found;
}

export function apiOrigin(): string {
  const origin = process.env.QUORVIA_E2E_API;
  if (!origin) throw new Error('QUORVIA_E2E_API is not set; run through the Playwright config');
  return origin;
}
