import type { AppState } from '../../core/store/types';

/**
 * Other domains' records as the inbox reads them from the store, by key, so this feature does not
 * depend on their modules. Only the fields used here are named.
 */
export type InboxCustomer = {
  id: string;
  version?: number;
  firstName: string;
  lastName: string;
  phone: string;
  email?: string;
  status: string;
  tagIds: string[];
  orderCount: number;
  totalSpent: number;
  openTicketCount: number;
  notes: { id: string; body: string }[];
  recentOrders: unknown[];
};

export type InboxTag = { id: string; label: string; color: string };
export type InboxMember = { id: string; name: string };

type Loose = Record<string, unknown>;

function listOf<T>(state: AppState, key: string): T[] {
  const value = (state as unknown as Loose)[key];
  return Array.isArray(value) ? (value as T[]) : [];
}

export const storeCustomers = (state: AppState) => listOf<InboxCustomer>(state, 'customers');
export const storeTags = (state: AppState) => listOf<InboxTag>(state, 'tags');
export const storeTeamMembers = (state: AppState) => listOf<InboxMember>(state, 'teamMembers');

export function lookupCustomers(state: AppState): Map<string, InboxCustomer> {
  return new Map(storeCustomers(state).map((c) => [c.id, c]));
}

/** Runs another domain's store action when that domain is present. */
export function runIfPresent(state: AppState, action: string, ...args: unknown[]): Promise<unknown> {
  const run = (state as unknown as Loose)[action];
  if (typeof run !== 'function') return Promise.resolve(undefined);
  return Promise.resolve((run as (...a: unknown[]) => unknown)(...args));
}

export function fullName(customer: Pick<InboxCustomer, 'firstName' | 'lastName'>): string {
  return `${customer.firstName} ${customer.lastName}`.trim();
}

export function initials(customer: Pick<InboxCustomer, 'firstName' | 'lastName'> | undefined): string {
  if (!customer) return '?';
  const letters = `${customer.firstName.charAt(0)}${customer.lastName.charAt(0)}`.toUpperCase();
  return letters || '?';
}
