import { describe, expect, it } from 'vitest';
import { presentError } from './errorPresentation';

class StatusError extends Error {
  constructor(readonly status: number, detail: string) {
    super(`API error ${status}: ${detail}`);
    this.name = 'ApiError';
  }
}

describe('presentError', () => {
  it.each([
    [400, 'validationRejected', 'The request could not be understood. Check your input and try again.'],
    [401, 'permissionRejected', 'Authentication required. Please sign in again.'],
    [403, 'permissionRejected', 'You do not have permission to perform this action.'],
    [404, 'notFound', 'The requested resource was not found.'],
    [409, 'conflict', 'This record was modified by another user. Reload the page and try again.'],
    [422, 'validationRejected', 'The submitted values are invalid.'],
    [429, 'rateLimited', 'Too many requests. Please wait a moment before trying again.'],
    [500, 'unexpectedFailure', 'The service is temporarily unavailable. Please try again.'],
    [503, 'unexpectedFailure', 'The service is temporarily unavailable. Please try again.'],
    [504, 'unexpectedFailure', 'The service is temporarily unavailable. Please try again.'],
    [501, 'unexpectedFailure', 'An unexpected server error occurred.'],
    [599, 'unexpectedFailure', 'An unexpected server error occurred.'],
    [0, 'unexpectedFailure', 'An unexpected error occurred.'],
    [418, 'unexpectedFailure', 'An unexpected error occurred.'],
  ])('status %i', (status, state, message) => {
    expect(presentError(new StatusError(status, 'x'))).toEqual({ state, message });
  });

  it('reads an unclassified fetch failure as the network being unavailable', () => {
    expect(presentError(new TypeError('Failed to fetch'))).toEqual({
      state: 'networkUnavailable',
      message: 'Unable to reach the server. Check your connection and try again.',
    });
  });

  it('a status wins over a message that mentions fetch', () => {
    expect(presentError(new StatusError(0, 'fetch failed')).message).toBe('An unexpected error occurred.');
  });

  it.each([new Error('boom'), 'text', null, { status: 'bad' }])('anything else: %s', (failure) => {
    expect(presentError(failure)).toEqual({
      state: 'unexpectedFailure',
      message: 'An unexpected error occurred. Please try again.',
    });
  });
});
