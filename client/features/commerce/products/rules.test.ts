import { describe, expect, it } from 'vitest';
import { isLowStock, parseVariantLine, stockDelta, variantChanges } from './rules';

const product = { sku: 'SAN', price: 3200 };

describe('variant line rule', () => {
  it.each([
    ['Size 40|SAN-40|3400|6', { name: 'Size 40', sku: 'SAN-40', price: 3400, stock: 6 }],
    ['Size 42', { name: 'Size 42', sku: 'SAN-VAR-3', price: 3200, stock: 0 }],
    ['Size 44||0|x', { name: 'Size 44', sku: 'SAN-VAR-3', price: 3200, stock: 0 }],
    [' Red | | abc ', { name: 'Red', sku: 'SAN-VAR-3', price: 3200, stock: 0 }],
  ])('%j adds %j', (line, variant) => {
    expect(parseVariantLine(line, product, 3)).toEqual({ variant });
  });

  it('adds nothing for a blank name and refuses what it cannot read faithfully', () => {
    expect(parseVariantLine('  |SKU|1|1', product, 1)).toEqual({});
    expect(parseVariantLine('a|b|1|2|extra', product, 1).problem).toBe('A variant line has at most four fields: name|sku|price|stock.');
    expect(parseVariantLine('a|b|1|-2', product, 1).problem).toMatch(/whole number/);
    expect(parseVariantLine('a|b|1|2.5', product, 1).problem).toMatch(/whole number/);
    expect(parseVariantLine('<b>a</b>', product, 1).problem).toMatch(/HTML/);
  });
});

describe('stock rules', () => {
  it('sends the difference to the stored stock', () => {
    expect(stockDelta(12, 5)).toBe(-7);
  });
  it('counts 1 to 10 as low, not 0', () => {
    expect([0, 1, 10, 11].map(isLowStock)).toEqual([false, true, true, false]);
  });
});

describe('bulk variant editor rules', () => {
  const v = (id: string, price: number, stock: number) => ({ id, name: `V${id}`, sku: '', price, stock, version: 1 });
  it('sends only changed fields, a cleared price as 0', () => {
    const outcome = variantChanges([
      { variant: v('1', 100, 5), price: '', stock: '5' },
      { variant: v('2', 100, 5), price: '100', stock: '7' },
      { variant: v('3', 100, 5), price: '100', stock: '5' },
    ]);
    expect(outcome).toEqual({
      changes: [
        { variantId: '1', price: 0, expectedVersion: 1 },
        { variantId: '2', stock: 7, expectedVersion: 1 },
      ],
    });
  });
  it('stops at the first invalid cell, and says when nothing changed', () => {
    expect(variantChanges([{ variant: v('1', 1, 1), price: '-1', stock: '1' }]).message).toBe('Enter a valid non-negative price for "V1".');
    expect(variantChanges([{ variant: v('1', 1, 1), price: '1', stock: 'x' }]).message).toBe('Enter a valid non-negative stock quantity for "V1".');
    expect(variantChanges([{ variant: v('1', 1, 1), price: '1', stock: '2.5' }]).message).toBe('Enter a valid non-negative stock quantity for "V1".');
    expect(variantChanges([{ variant: v('1', 1, 1), price: '1', stock: '1' }]).message).toBe('No changes to save.');
  });
});
