import { describe, expect, it } from 'vitest';
import { normaliseOrigin } from './origin';

describe('normaliseOrigin', () => {
  it.each([
    ['https://crm.example.test/api/v1/', 'https://crm.example.test'],
    ['https://crm.example.test/API/V1', 'https://crm.example.test'],
    ['https://crm.example.test///', 'https://crm.example.test'],
    ['https://crm.example.test', 'https://crm.example.test'],
    ['https://crm.example.test/api/v1/api/v1', 'https://crm.example.test/api/v1'],
    ['https://crm.example.test/base/', 'https://crm.example.test/base'],
  ])('%s → %s', (input, expected) => {
    expect(normaliseOrigin(input)).toBe(expected);
  });
});
