import { describe, expect, it } from 'vitest';
import { addChoice, membershipOrder, movedOrder } from './rules';

describe('catalogue ordering', () => {
  it.each([
    [['a', 'b', 'c'], 'b', 'up', ['b', 'a', 'c']],
    [['a', 'b', 'c'], 'b', 'down', ['a', 'c', 'b']],
    [['a', 'b', 'c'], 'a', 'up', undefined],
    [['a', 'b', 'c'], 'c', 'down', undefined],
    [['a', 'b', 'c'], 'z', 'up', undefined],
  ] as const)('%j: %s %s', (ids, id, dir, expected) => {
    expect(movedOrder(ids, id, dir)).toEqual(expected);
  });

  it('keeps ticked products in place and appends new ones', () => {
    expect(membershipOrder(['a', 'b', 'c'], ['c', 'd', 'a'])).toEqual(['a', 'c', 'd']);
  });

  it('keeps the add choice while offered, else the first offered', () => {
    expect(addChoice(['x', 'y'], 'y')).toBe('y');
    expect(addChoice(['x', 'y'], 'gone')).toBe('x');
    expect(addChoice([], 'gone')).toBeUndefined();
  });
});
