import { describe, expect, it } from 'vitest';
import { attemptsText, auditValue, canCancel, canRetry, formatKobo, hasRowActions, pageCount, signalCountText, type Queue } from './opsRules';

describe('queue actions', () => {
  it.each<[Queue, string, boolean, boolean]>([
    ['automation', 'failed', true, true],
    ['automation', 'queued', false, true],
    ['automation', 'processed', false, false],
    ['automation', 'leased', false, false],
    ['media', 'retry_scheduled', false, true],
    ['media', 'pending', false, true],
    ['media', 'failed', true, false],
    ['media', 'quarantined', false, false],
    ['broadcast', 'failed', false, false],
    ['broadcast', 'queued', false, false],
  ])('%s job in %s: retry %s, cancel %s', (queue, status, retry, cancel) => {
    expect(canRetry(queue, status)).toBe(retry);
    expect(canCancel(queue, status)).toBe(cancel);
  });

  it('offers no row actions on the broadcast queue', () => {
    expect(hasRowActions('broadcast')).toBe(false);
    expect(hasRowActions('media')).toBe(true);
  });

  it('reads attempts with their defaults', () => {
    expect(attemptsText(2, 5)).toBe('2 / 5');
    expect(attemptsText(undefined, undefined)).toBe('0 / N/A');
  });
});

describe('audit drawer values', () => {
  it.each([
    ['access_token', 'abc', 'Masked'],
    ['Webhook_SECRET', 'x', 'Masked'],
    ['api_key', 'x', 'Masked'],
    ['stack_trace', 'x', 'Masked'],
    ['status', '', 'N/A'],
    ['status', null, 'N/A'],
    ['status', 'active', 'active'],
    ['count', 3, '3'],
  ])('%s = %s shows %s', (field, value, shown) => {
    expect(auditValue(field, value)).toBe(shown);
  });

  it('cuts texts longer than 160 characters to 157 and "..."', () => {
    expect(auditValue('note', 'a'.repeat(160))).toBe('a'.repeat(160));
    const long = auditValue('note', 'b'.repeat(161));
    expect(long).toBe(`${'b'.repeat(157)}...`);
  });
});

describe('figures', () => {
  it('shows minor units as en-KE currency, and a refused currency plainly', () => {
    expect(formatKobo(250000, 'KES')).toMatch(/2,500\.00/);
    expect(formatKobo(undefined)).toBe('N/A');
    expect(formatKobo(1234, 'NOT-A-CODE')).toBe('NOT-A-CODE 12.34');
  });

  it('counts pages and signals', () => {
    expect(pageCount(45, 20)).toBe(3);
    expect(pageCount(0, 20)).toBe(1);
    expect(signalCountText(1)).toBe('1 signal');
    expect(signalCountText(4)).toBe('4 signals');
  });
});
