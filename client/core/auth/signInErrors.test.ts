import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/apiError';
import { mfaMessage, signInErrorCode } from './signInErrors';

describe('signInErrorCode', () => {
  it.each([
    [new ApiError(0, 'request_timeout'), 'request_timeout'],
    [new ApiError(0, 'backend_unavailable'), 'backend_unavailable'],
    [new ApiError(401, 'No account exists for this email'), 'account_not_found'],
    [new ApiError(401, 'Incorrect password'), 'incorrect_password'],
    [new ApiError(401, 'Invalid credentials supplied'), 'invalid_credentials'],
    [new ApiError(401, 'invalid_credentials'), 'invalid_credentials'],
    [new ApiError(401, 'Token expired'), 'session_expired'],
    [new ApiError(401, 'Missing refresh token'), 'session_expired'],
    [new ApiError(401, 'Who are you'), 'authentication_required'],
    [new ApiError(403, 'User is SUSPENDED'), 'account_inactive'],
    [new ApiError(403, 'Account inactive'), 'account_inactive'],
    [new ApiError(403, 'No workspace exists with slug acme'), 'workspace_not_found'],
    [new ApiError(403, 'Forbidden'), 'workspace_access_denied'],
    [new ApiError(500, 'boom'), 'unknown_auth_error'],
    [new TypeError('Failed to fetch'), 'backend_unavailable'],
    [new TypeError('x is not a function'), 'unknown_auth_error'],
    [new Error('odd'), 'unknown_auth_error'],
    ['text', 'unknown_auth_error'],
  ])('%s → %s', (error, code) => {
    expect(signInErrorCode(error)).toBe(code);
  });
});

describe('mfaMessage', () => {
  it.each([
    [new ApiError(0, 'request_timeout'), 'The request timed out. Check your connection and try again.'],
    [new ApiError(0, 'backend_unavailable'), "Can't reach the Quorvia backend. Make sure it's running and try again."],
    [new ApiError(401, 'bad code'), 'Invalid authentication code. Please try again.'],
    [new ApiError(400, 'expired'), 'This login session is no longer valid. Please sign in again.'],
    [new ApiError(500, 'boom'), 'Something went wrong. Please try again.'],
    [new Error('odd'), 'Something went wrong. Please try again.'],
  ])('%s', (error, message) => {
    expect(mfaMessage(error)).toBe(message);
  });
});
