import { describe, expect, it } from 'vitest';
import { authenticatedNavigation } from '../config/navigation';
import { groupNavItems, isNavItemActive, pageTitleFor, visibleNavItems } from './navigationRules';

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
