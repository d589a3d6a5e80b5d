import { navigationAliases, type NavItem, type NavSession } from '../config/navigation';

function isUnder(path: string, route: string): boolean {
  return path === route || path.startsWith(`${route}/`);
}

export function isNavItemActive(item: NavItem, path: string): boolean {
  if (isUnder(path, item.route)) return true;
  return (navigationAliases[item.id] ?? []).some((alias) => isUnder(path, alias));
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
