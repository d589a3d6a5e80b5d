import { defaultFilter } from 'cmdk';
import type { SearchRecord } from '../../core/store/services';
import type { NavItem } from '../../ui/manifest';

export type PaletteNavEntry = { id: string; label: string; route: string; icon: NavItem['icon'] };

/** The palette's navigation entries: one per sidebar entry, "Open {label}". */
export function paletteNavigation(items: readonly NavItem[]): PaletteNavEntry[] {
  return items.map((item) => ({ id: `nav:${item.id}`, label: `Open ${item.label}`, route: item.route, icon: item.icon }));
}

export function recordMatchText(record: SearchRecord): string {
  return `${record.type} ${record.label} ${record.supportingText ?? ''}`;
}

function score(text: string, query: string): number {
  return query.trim() === '' ? 1 : defaultFilter(text, query.trim());
}

function byScore<T>(items: readonly T[], text: (item: T) => string, query: string): { item: T; score: number }[] {
  return items.map((item) => ({ item, score: score(text(item), query) })).sort((a, b) => b.score - a.score);
}

/**
 * Records were already matched by the search (through every keyword), so none is hidden
 * here: the fuzzy score only moves closer matches up.
 */
export function rankRecords(records: readonly SearchRecord[], query: string): SearchRecord[] {
  return byScore(records, recordMatchText, query).map((r) => r.item);
}

/** Screens are narrowed by fuzzy matching of their label and ordered by closeness. */
export function rankNavigation(entries: readonly PaletteNavEntry[], query: string): PaletteNavEntry[] {
  return byScore(entries, (e) => e.label, query)
    .filter((r) => r.score > 0)
    .map((r) => r.item);
}
