import { describe, expect, it } from 'vitest';
import { HIGH_RISK_PERMISSIONS, PERMISSION_GROUPS, PERMISSION_KEYS, permissionLabel } from './catalogue';

describe('permission catalogue', () => {
  // That the server holds the same catalogue is checked in serverCatalogue.test.ts.
  it('has distinct keys of the form area.action, and every high-risk key is one of them', () => {
    expect(new Set(PERMISSION_KEYS).size).toBe(PERMISSION_KEYS.length);
    for (const key of PERMISSION_KEYS) expect(key).toMatch(/^[a-z]+\.[a-z_]+$/);
    for (const group of PERMISSION_GROUPS) expect(group.keys.length, group.label).toBeGreaterThan(0);
    expect([...HIGH_RISK_PERMISSIONS].filter((key) => !PERMISSION_KEYS.includes(key))).toEqual([]);
  });

  it.each([
    ['products.update_stock', 'Update stock'],
    ['inbox.create_ticket', 'Create ticket'],
    ['audit.view', 'View'],
    ['nodot', 'nodot'],
    ['area.', 'area.'],
    ['a.b.c_d', 'B c d'],
  ])('labels %s as %s', (key, label) => {
    expect(permissionLabel(key)).toBe(label);
  });
});
