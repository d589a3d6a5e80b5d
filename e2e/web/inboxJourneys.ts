import { expect, type APIRequestContext, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import type { Account } from './accounts';
import { apiCall, apiToken } from './helpers';
import { seriousViolations } from './axe';

type PoolMember = { email: string; password: string; role: string; first_name: string; last_name: string };
type PoolWorkspace = { name: string; slug: string; members: PoolMember[] };

// A workspace of these journeys only (see globalSetup): one conversation per journey.
const pool = (JSON.parse(readFileSync(new URL('./data/inbox-journeys.json', import.meta.url), 'utf8')) as { workspaces: PoolWorkspace[] }).workspaces[0]!;

export function inboxAccount(role: string): Account {
  const m = pool.members.find((member) => member.role === role);
  if (!m) throw new Error(`no ${role} in ${pool.slug}`);
  return { ...m, slug: pool.slug, workspace: pool.name, mfaRequired: false };
}

type WireConversation = { id: string; customer_id: string; customer_name: string };

/** The journey's own conversation, found by its customer's name. */
export async function conversationOf(request: APIRequestContext, token: string, customer: string): Promise<WireConversation> {
  const page = await apiCall<{ items: WireConversation[] }>(request, token, 'GET', `/conversations?search=${encodeURIComponent(customer)}&limit=5`);
  const found = page.items.find((c) => c.customer_name === customer);
  if (!found) throw new Error(`no conversation for ${customer}`);
  return found;
}

export async function ownerToken(request: APIRequestContext): Promise<string> {
  return apiToken(request, inboxAccount('owner'));
}

/** Entry animations fade colours in; axe would measure contrast half-way. */
export async function expectNoSeriousViolations(page: Page, name: string) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
  );
  const shots = process.env.QUORVIA_SCREENSHOT_DIR;
  if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
  expect(await seriousViolations(page)).toEqual([]);
}
