import type { AppState } from '../../core/store/types';

/**
 * Other domains' records as the customer screens read them. Only the fields used here are
 * named, and they are read by store key so this feature does not depend on those modules.
 */
export type RelatedConversation = {
  id: string;
  customerId: string;
  status: string;
  unreadCount: number;
  lastMessagePreview: string;
  lastMessageAt: string;
  assignment?: { agentId?: string; assignedAt?: string };
};
export type RelatedOrder = { id: string; orderNumber: string; customerId: string; status: string; total: number; currency?: string; createdAt: string };
export type RelatedTicket = { id: string; ticketNumber: string; title: string; customerId: string; status: string; category: string; createdAt: string };
export type RelatedMessage = { id: string; customerId: string; direction: string; body: string; createdAt: string };

type Loose = Record<string, unknown>;

export function storeList<T>(state: AppState, key: 'conversations' | 'orders' | 'tickets' | 'messages'): T[] {
  const value = (state as unknown as Loose)[key];
  return Array.isArray(value) ? (value as T[]) : [];
}

/** Reloads another domain's list when that domain is present in the store. */
export function reloadIfPresent(state: AppState, action: string): void {
  const run = (state as unknown as Loose)[action];
  if (typeof run === 'function') void Promise.resolve((run as () => unknown)()).catch(() => undefined);
}

const newestFirst = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

export function conversationsOf(state: AppState, customerId: string): RelatedConversation[] {
  return storeList<RelatedConversation>(state, 'conversations')
    .filter((c) => c.customerId === customerId)
    .sort((a, b) => newestFirst(a.lastMessageAt, b.lastMessageAt));
}

export function ordersOf(state: AppState, customerId: string): RelatedOrder[] {
  return storeList<RelatedOrder>(state, 'orders')
    .filter((o) => o.customerId === customerId)
    .sort((a, b) => newestFirst(a.createdAt, b.createdAt));
}

export function ticketsOf(state: AppState, customerId: string): RelatedTicket[] {
  return storeList<RelatedTicket>(state, 'tickets')
    .filter((t) => t.customerId === customerId)
    .sort((a, b) => newestFirst(a.createdAt, b.createdAt));
}

export function recentMessagesOf(state: AppState, customerId: string, limit = 5): RelatedMessage[] {
  return storeList<RelatedMessage>(state, 'messages')
    .filter((m) => m.customerId === customerId)
    .sort((a, b) => newestFirst(a.createdAt, b.createdAt))
    .slice(0, limit);
}
