import { describe, expect, it } from 'vitest';
import { formatMoney, wholeUnitMoney } from './money';

const nbsp = (s: string) => s.replace(/\u00a0/g, ' ');

describe('money display', () => {
  it.each([
    [1250.5, 'KES', 'Ksh 1,250.50'],
    ['1250.5', 'KES', 'Ksh 1,250.50'],
    [0, 'KES', 'Ksh 0.00'],
    [-12.345, 'KES', '-Ksh 12.35'],
    [null, 'KES', 'N/A'],
    [undefined, 'KES', 'N/A'],
    ['', 'KES', 'N/A'],
    ['abc', 'KES', 'N/A'],
    [Number.POSITIVE_INFINITY, 'KES', 'N/A'],
    [10, 'NOT-A-CODE', 'NOT-A-CODE 10.00'],
  ])('%s %s reads %s', (amount, currency, expected) => {
    expect(nbsp(formatMoney(amount as number, currency))).toBe(expected);
  });

  it('uses compact notation only from one million, with at most one decimal', () => {
    expect(nbsp(formatMoney(2_345_678, 'KES', true))).toBe('Ksh 2.3M');
    expect(nbsp(formatMoney(999_999, 'KES', true))).toBe('Ksh 999,999.00');
  });

  it('writes whole units for the order form', () => {
    expect(wholeUnitMoney(1250.4)).toBe('KES 1,250');
    expect(wholeUnitMoney(Number.NaN)).toBe('KES 0');
  });
});
