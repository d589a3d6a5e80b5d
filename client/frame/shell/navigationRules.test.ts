import { describe, expect, it } from 'vitest';
import { LayoutDashboard } from 'lucide-react';
import type { FeatureManifest, NavEntry } from '../../ui/manifest';
import { authenticatedNavigation, pendingNavigation } from '../config/navigation';
import { featureManifests } from '../features';
import { installFeatures } from './installFeatures';
import { groupNavItems, isNavItemActive, mergeNavigation, pageTitleFor, shortcutKeyOf, visibleNavItems } from './navigationRules';

const byId = (id: string) => authenticatedNavigation.find((item) => item.id === id)!;
const all = () => true;

describe('sidebar entries', () => {
  it('hides entries whose key is missing and shows Platform Admin to superusers only', () => {
    const held = new Set(['dashboard.view', 'inbox.view', 'settings.view']);
    const ids = (superuser: boolean) =>
      visibleNavItems(authenticatedNavigation, { user: { isSuperuser: superuser } }, (k) => held.has(k)).map((i) => i.id);
    expect(ids(false)).toEqual(['dashboard', 'inbox', 'settings']);
    expect(ids(true)).toEqual(['dashboard', 'inbox', 'platform', 'settings']);
  });

  it('groups runs of equal group in table order', () => {
    const items = visibleNavItems(authenticatedNavigation, { user: {} }, all).filter((i) => i.id !== 'settings');
    expect(groupNavItems(items).map((s) => s.group)).toEqual(['Workspace', 'Commerce', 'Engagement', 'Intelligence', 'Administration']);
  });

  it.each([
    ['team', '/app/roles/r-1', true],
    ['team', '/app/team', true],
    ['team', '/app/teams', false],
    ['settings', '/app/audit', true],
    ['settings', '/app/settings/overview', true],
    ['platform', '/platform-admin/workspaces/w1', true],
    ['customers', '/app/customers-old', false],
  ])('%s active on %s: %s', (id, path, active) => {
    expect(isNavItemActive(byId(id), path)).toBe(active);
  });

  it.each([
    ['/app/orders/o-1', 'Orders'],
    ['/app/roles/r-1', 'Dashboard'],
    ['/app/nowhere', 'Dashboard'],
    ['/app/copilot', 'AI Copilot'],
  ])('page title of %s is %s', (path, title) => {
    expect(pageTitleFor(authenticatedNavigation, path)).toBe(title);
  });
});

describe('navigation derived from the feature manifests', () => {
  it('keeps the table order, labels, shortcuts and permissions', () => {
    expect(authenticatedNavigation.map((i) => [i.id, i.label, i.route, i.group, i.shortcut ?? '', i.permission ?? ''])).toEqual([
      ['dashboard', 'Dashboard', '/app/dashboard', 'Workspace', 'Ctrl+1', 'dashboard.view'],
      ['inbox', 'Inbox', '/app/inbox', 'Workspace', 'Ctrl+2', 'inbox.view'],
      ['customers', 'Customers', '/app/customers', 'Workspace', 'Ctrl+3', 'customers.view'],
      ['tasks', 'Tasks', '/app/tasks', 'Workspace', '', 'tasks.read'],
      ['orders', 'Orders', '/app/orders', 'Commerce', 'Ctrl+4', 'orders.view'],
      ['products', 'Products', '/app/products', 'Commerce', '', 'products.view'],
      ['catalogues', 'Catalogues', '/app/catalogues', 'Commerce', '', 'catalogues.view'],
      ['broadcasts', 'Broadcasts', '/app/broadcasts', 'Engagement', '', 'broadcasts.view'],
      ['tickets', 'Tickets', '/app/tickets', 'Engagement', '', 'tickets.view'],
      ['automations', 'Automations', '/app/automations', 'Intelligence', '', 'automations.read'],
      ['copilot', 'AI Copilot', '/app/copilot', 'Intelligence', '', 'copilot.use'],
      ['analytics', 'Analytics', '/app/analytics', 'Intelligence', '', 'analytics.view'],
      ['team', 'Team', '/app/team', 'Administration', '', 'team.view'],
      ['platform', 'Platform Admin', '/platform-admin/overview', 'Administration', '', ''],
      ['settings', 'Settings', '/app/settings', 'Administration', 'Ctrl+,', 'settings.view'],
    ]);
    expect(new Set(authenticatedNavigation.map((i) => i.id)).size).toBe(authenticatedNavigation.length);
  });

  it('lets a landed feature replace the pending entry of the same id at its position', () => {
    const pending = pendingNavigation[0]!;
    const replacement: NavEntry = { ...pending, label: `${pending.label} (landed)` };
    const late: NavEntry = { ...pending, id: 'reports', label: 'Reports', route: '/app/reports', position: 125 };
    const feature: FeatureManifest = { id: 'landed', navigation: [late, replacement] };
    const merged = mergeNavigation([feature], pendingNavigation);
    expect(merged.filter((i) => i.id === pending.id)).toEqual([replacement]);
    expect(merged[0]).toBe(replacement);
    expect(merged.map((i) => i.id)).toHaveLength(pendingNavigation.length + 1);
    const at = merged.findIndex((i) => i.id === 'reports');
    expect(merged[at - 1]!.position).toBeLessThan(125);
    expect(merged[at + 1]!.position).toBeGreaterThan(125);
  });

  it.each([
    ['Ctrl+3', '3'],
    ['Ctrl+,', ','],
    [undefined, undefined],
  ])('shortcut %s binds %s', (shortcut, key) => {
    expect(shortcutKeyOf({ id: 'x', label: 'X', route: '/x', icon: LayoutDashboard, shortcut })).toBe(key);
  });

  it('registers every feature slice, reset field and cached entity type', () => {
    const fields: string[] = [];
    const types: string[] = [];
    let slices = 0;
    const feature = (id: string, extra: Partial<FeatureManifest>): FeatureManifest => ({ id, registerSlice: () => (slices += 1), ...extra });
    installFeatures([feature('a', { resetFields: ['as', 'aState'], cacheEntities: ['as'] }), feature('b', { resetFields: ['bs'] })], {
      store: { registerWorkspaceFields: (f) => fields.push(...f), configure: () => undefined },
      cache: { registerEntityTypes: (t) => types.push(...t) },
    });
    expect({ slices, fields, types }).toEqual({ slices: 2, fields: ['as', 'aState', 'bs'], types: ['as'] });
  });

  it('has feature ids, routes and cache types that no two features share', () => {
    const unique = (values: string[]) => new Set(values).size === values.length;
    expect(unique(featureManifests.map((m) => m.id))).toBe(true);
    expect(unique(featureManifests.flatMap((m) => (m.routes ?? []).map((r) => r.path)))).toBe(true);
    expect(unique(featureManifests.flatMap((m) => [...(m.cacheEntities ?? [])]))).toBe(true);
  });
});
