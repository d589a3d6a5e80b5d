import type { FeatureManifest, NavEntry, NavItem, NavSession } from '../../ui/manifest';

function isUnder(path: string, route: string): boolean {
  return path === route || path.startsWith(`${route}/`);
}

export function isNavItemActive(item: NavItem, path: string): boolean {
  if (isUnder(path, item.route)) return true;
  return (item.aliases ?? []).some((alias) => isUnder(path, alias));
}

export function visibleNavItems(
  items: readonly NavItem[],
  session: NavSession,
  can: (permission: string) => boolean,
): NavItem[] {
  return items.filter(
    (item) => (!item.permission || can(item.permission)) && (!item.visible || item.visible(session)),
  );
}

export type NavSection = { group: string; items: NavItem[] };

/** Splits the entries into sections at every change of group, keeping table order. */
export function groupNavItems(items: readonly NavItem[]): NavSection[] {
  const sections: NavSection[] = [];
  for (const item of items) {
    const group = item.group ?? '';
    const last = sections[sections.length - 1];
    if (last && last.group === group) last.items.push(item);
    else sections.push({ group, items: [item] });
  }
  return sections;
}

export function pageTitleFor(items: readonly NavItem[], path: string): string {
  const match = items.find((item) => isUnder(path, item.route));
  return (match ?? items[0])?.label ?? '';
}

/**
 * The sidebar table: every feature's entries, then the pending entries no feature claims by id,
 * ordered by position (ties keep that order).
 */
export function mergeNavigation(manifests: readonly FeatureManifest[], pending: readonly NavEntry[]): NavEntry[] {
  const entries = manifests.flatMap((manifest) => manifest.navigation ?? []);
  const claimed = new Set(entries.map((entry) => entry.id));
  const merged = [...entries, ...pending.filter((entry) => !claimed.has(entry.id))];
  return merged.sort((a, b) => a.position - b.position);
}

/** The keyboard key an entry's shortcut binds (the text after its last '+'), lower-cased. */
export function shortcutKeyOf(item: NavItem): string | undefined {
  if (!item.shortcut) return undefined;
  const plus = item.shortcut.lastIndexOf('+');
  return item.shortcut.slice(plus + 1).toLowerCase() || undefined;
}
