import { describe, expect, it } from 'vitest';
import { HIGH_RISK_PERMISSIONS, PERMISSION_GROUPS, PERMISSION_KEYS, permissionLabel } from './catalogue';

describe('permission catalogue', () => {
  it('has 20 groups and 102 distinct keys of the form area.action', () => {
    expect(PERMISSION_GROUPS).toHaveLength(20);
    expect(PERMISSION_KEYS).toHaveLength(102);
    expect(new Set(PERMISSION_KEYS).size).toBe(102);
    for (const key of PERMISSION_KEYS) expect(key).toMatch(/^[a-z]+\.[a-z_]+$/);
    expect(PERMISSION_GROUPS.map((g) => g.label).slice(0, 3)).toEqual(['Dashboard', 'Inbox', 'Customers']);
    expect(PERMISSION_KEYS.at(-1)).toBe('integrations.read_health');
  });

  it('marks 18 high-risk keys, all in the catalogue', () => {
    expect(HIGH_RISK_PERMISSIONS.size).toBe(18);
    for (const key of HIGH_RISK_PERMISSIONS) expect(PERMISSION_KEYS).toContain(key);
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
