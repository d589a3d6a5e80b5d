import type { AppState } from '../../../core/store/types';

/**
 * Other features' records as commerce screens read them: by store key only, so this feature
 * does not depend on their modules.
 */
export type RelatedCustomer = { id: string; firstName: string; lastName: string; phone: string };
export type RelatedMember = { id: string; name: string };

type Loose = Record<string, unknown>;

function listOf<T>(state: AppState, key: string): T[] {
  const value = (state as unknown as Loose)[key];
  return Array.isArray(value) ? (value as T[]) : [];
}

export function storedCustomers(state: AppState): RelatedCustomer[] {
  return listOf<RelatedCustomer>(state, 'customers');
}

export function customerFullName(c: Pick<RelatedCustomer, 'firstName' | 'lastName'>): string {
  return [c.firstName, c.lastName].filter((p) => p !== '').join(' ');
}
