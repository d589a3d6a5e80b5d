import { describe, expect, it } from 'vitest';
import {
  createRole,
  deleteRole,
  duplicateRole,
  recalculateMemberCounts,
  setDefaultRole,
  updateRole,
  updateRolePermissions,
} from './roleRules';
import { makeRole } from './testFixtures';

const now = () => new Date('2025-03-04T05:06:07.000Z');
const roles = [
  makeRole({ id: 'owner', name: 'Owner', type: 'owner', memberCount: 1 }),
  makeRole({ id: 'manager', name: 'Manager', type: 'manager', isDefault: true }),
  makeRole({ id: 'custom', name: 'Night shift', type: 'custom', isSystem: false, memberCount: 2 }),
  makeRole({ id: 'empty', name: 'Spare', type: 'custom', isSystem: false }),
];
const input = { name: '  Night Shift ', description: ' d ', permissions: ['inbox.view'], isDefault: false };

describe('role rules that refuse', () => {
  it.each([
    ['create with a taken name', () => createRole(roles, input), 'A role named "Night Shift" already exists.'],
    ['update a missing role', () => updateRole(roles, 'nope', input), 'Role nope not found.'],
    ['update a system role', () => updateRole(roles, 'manager', input), 'System roles cannot be edited.'],
    ['update to a taken name', () => updateRole(roles, 'empty', input), 'A role named "Night Shift" already exists.'],
    ['duplicate a missing role', () => duplicateRole(roles, 'nope'), 'Role nope not found.'],
    ['delete a system role', () => deleteRole(roles, 'manager'), 'System roles cannot be deleted.'],
    ['delete a role with members', () => deleteRole(roles, 'custom'), 'Cannot delete a role that has members assigned.'],
    ['change owner keys', () => updateRolePermissions(roles, 'owner', []), 'Owner permissions cannot be modified.'],
    ['change keys of a missing role', () => updateRolePermissions(roles, 'x', []), 'Role x not found.'],
  ])('%s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('role rules that succeed', () => {
  it('creates a trimmed custom role', () => {
    expect(createRole(roles, { ...input, name: ' Closers ', isDefault: true }, { now })).toEqual({
      id: `role-custom-${now().getTime()}`,
      name: 'Closers',
      description: 'd',
      type: 'custom',
      permissions: ['inbox.view'],
      memberCount: 0,
      isDefault: true,
      isSystem: false,
      createdAt: '2025-03-04T05:06:07.000Z',
      updatedAt: '2025-03-04T05:06:07.000Z',
    });
  });

  it('updates a custom role keeping its own name free', () => {
    const updated = updateRole(roles, 'custom', input, { now });
    expect(updated).toMatchObject({ id: 'custom', name: 'Night Shift', description: 'd', memberCount: 2 });
    expect(updated.updatedAt).toBe('2025-03-04T05:06:07.000Z');
  });

  it('duplicates a role as a custom copy', () => {
    expect(duplicateRole(roles, 'manager', { now })).toMatchObject({
      name: 'Copy of Manager',
      type: 'custom',
      isSystem: false,
      isDefault: false,
      memberCount: 0,
      permissions: ['customers.view'],
    });
  });

  it('numbers a second copy so that both copies stay editable', () => {
    const first = duplicateRole(roles, 'manager', { now });
    const withFirst = [...roles, first];
    const second = duplicateRole(withFirst, 'manager', { now });
    expect([first.name, second.name]).toEqual(['Copy of Manager', 'Copy of Manager (2)']);
    const both = [...withFirst, { ...second, id: 'copy-2' }];
    expect(updateRole(both, 'copy-2', { ...input, name: 'Copy of Manager (2)' }, { now }).name).toBe('Copy of Manager (2)');
    expect(() => updateRole(both, 'copy-2', { ...input, name: 'copy of manager' }, { now })).toThrow('A role named "copy of manager" already exists.');
  });

  it('deletes an empty custom role and changes a system manager role keys', () => {
    expect(deleteRole(roles, 'empty').map((r) => r.id)).toEqual(['owner', 'manager', 'custom']);
    expect(updateRolePermissions(roles, 'manager', ['a.b'], { now }).permissions).toEqual(['a.b']);
  });

  it('sets one default role, or none for an unknown id', () => {
    const changed = setDefaultRole(roles, 'custom', { now });
    expect(changed.map((r) => r.isDefault)).toEqual([false, false, true, false]);
    expect(changed[2]!.updatedAt).toBe('2025-03-04T05:06:07.000Z');
    expect(changed[1]!.updatedAt).toBe(roles[1]!.updatedAt);
    expect(setDefaultRole(roles, 'missing').some((r) => r.isDefault)).toBe(false);
  });

  it('recounts members', () => {
    const counted = recalculateMemberCounts(roles, ['custom', 'owner', 'custom']);
    expect(counted.map((r) => r.memberCount)).toEqual([1, 0, 2, 0]);
  });
});
