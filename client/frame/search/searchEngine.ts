import type { SearchEngine, SearchRecord } from '../../core/store/services';
import type { AppState } from '../../core/store/types';
import type { FeatureManifest, SearchProvider } from '../../ui/manifest';

/** The index's order of record types; a type not listed here comes after these. */
export const SEARCH_TYPE_ORDER = [
  'Customer',
  'Conversation',
  'Order',
  'Product',
  'Catalogue',
  'Broadcast',
  'Ticket',
  'Template',
  'Segment',
  'TeamMember',
  'Role',
  'AuditEvent',
] as const;

export const SEARCH_PAUSE_MS = 80;
const EMPTY_QUERY_LIMIT = 8;

function rank(type: string): number {
  const i = (SEARCH_TYPE_ORDER as readonly string[]).indexOf(type);
  return i === -1 ? SEARCH_TYPE_ORDER.length : i;
}

export function orderedProviders(manifests: readonly FeatureManifest[]): SearchProvider[] {
  return manifests.flatMap((m) => m.search ?? []).sort((a, b) => rank(a.type) - rank(b.type));
}

function haystack(record: SearchRecord): string {
  return [record.type, record.label, record.supportingText ?? '', ...record.keywords].join(' ').toLowerCase();
}

/** Plain substring matching in index order: no pattern syntax, so any typed text is safe. */
export function matchRecords(query: string, records: readonly SearchRecord[]): SearchRecord[] {
  const q = query.trim().toLowerCase();
  if (q === '') return records.slice(0, EMPTY_QUERY_LIMIT);
  return records.filter((r) => haystack(r).includes(q));
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createSearchEngine(manifests: readonly FeatureManifest[]): SearchEngine {
  const providers = orderedProviders(manifests);
  return {
    buildIndex: (state: AppState) => providers.flatMap((p) => p.records(state)),
    async search(query, records) {
      await pause(SEARCH_PAUSE_MS);
      return matchRecords(query, records);
    },
  };
}
