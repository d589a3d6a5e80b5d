import { describe, expect, it } from 'vitest';
import { instagramReturnNotice, readInstagramReturn, withoutInstagramReturn } from './oauthReturn';

describe('Instagram Login return', () => {
  it.each([
    ['?instagram_oauth=success&connection_id=ig-1', { outcome: 'success', connectionId: 'ig-1' }],
    ['?instagram_oauth=error&reason=provider_denied', { outcome: 'error', reason: 'provider_denied' }],
    ['?instagram_oauth=error&reason=missing_code', { outcome: 'error', reason: 'missing_code' }],
    ['?instagram_oauth=error&reason=timeout', { outcome: 'error', reason: 'oauth_failed' }],
    ['?instagram_oauth=error', { outcome: 'error', reason: 'oauth_failed' }],
    ['?instagram_oauth=maybe&reason=provider_denied', undefined],
    ['?tab=whatsapp', undefined],
    ['', undefined],
  ])('reads %s', (search, expected) => {
    expect(readInstagramReturn(search)).toEqual(expected);
  });

  it.each([
    ['?instagram_oauth=error&reason=x&connection_id=1', ''],
    ['?tab=ig&instagram_oauth=success&connection_id=1&page=2', '?tab=ig&page=2'],
  ])('removes only the login parameters from %s', (search, rest) => {
    expect(withoutInstagramReturn(search)).toBe(rest);
  });

  it('words the notice with underscores shown as spaces', () => {
    expect(instagramReturnNotice({ outcome: 'error', reason: 'oauth_failed' })).toBe('Instagram Login did not complete (oauth failed).');
    expect(instagramReturnNotice({ outcome: 'success', connectionId: 'x' })).toBe('Instagram connected successfully. Review the connection below.');
  });
});
