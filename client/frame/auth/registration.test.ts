import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/apiError';
import type { Transport } from '../../core/api/transport';
import {
  cleanSlugInput,
  deriveSlug,
  describeRegistrationFailure,
  emptyRegistration,
  registerWorkspace,
  sessionFromRegistration,
  validateFields,
} from './registration';
import { validateSignIn } from './signInForm';

describe('slug rules', () => {
  it.each([
    ['My Shop!', 'my-shop'],
    ['  Mama   Mboga -- Fresh  ', 'mama-mboga-fresh'],
    ['-Lead & trail-', 'lead-trail'],
    ['Ünïcode Café', 'ncode-caf'],
    ['x'.repeat(60), 'x'.repeat(48)],
  ])('%s proposes %s', (name, slug) => {
    expect(deriveSlug(name)).toBe(slug);
  });

  it('typing in the slug keeps lower-cased letters, digits and hyphens, without a length cut', () => {
    expect(cleanSlugInput('My Shop_2!')).toBe('myshop2');
    expect(cleanSlugInput('a'.repeat(60))).toHaveLength(60);
  });
});

describe('wizard validation', () => {
  const form = { ...emptyRegistration, organizationName: 'Shop', organizationSlug: 'shop', firstName: 'A', lastName: 'B', email: 'a@b.co', password: 'longenough' };

  it.each([
    [{ organizationName: '  ' }, 'organizationName', 'Organization name is required.'],
    [{ organizationSlug: ' ' }, 'organizationSlug', 'Organization slug is required.'],
    [{ organizationSlug: 'My_shop' }, 'organizationSlug', 'Slug may only contain lowercase letters, numbers, and hyphens.'],
    [{ organizationSlug: 'ab' }, 'organizationSlug', 'Slug must be at least 3 characters.'],
    [{ firstName: ' ' }, 'firstName', 'First name is required.'],
    [{ lastName: '' }, 'lastName', 'Last name is required.'],
    [{ email: ' ' }, 'email', 'Email address is required.'],
    [{ email: 'a@b.co ' }, 'email', 'Enter a valid email address.'],
    [{ email: 'a@b' }, 'email', 'Enter a valid email address.'],
    [{ password: '' }, 'password', 'Password is required.'],
    [{ password: '1234567' }, 'password', 'Password must be at least 8 characters.'],
  ] as const)('%j', (change, field, message) => {
    expect(validateFields({ ...form, ...change }, [field])).toEqual({ [field]: message });
  });

  it('a valid form has no messages', () => {
    expect(validateFields(form, ['organizationName', 'organizationSlug', 'firstName', 'lastName', 'email', 'password'])).toEqual({});
  });
});

describe('sign-in validation', () => {
  it('trims the email before checking it and reports every empty field', () => {
    expect(validateSignIn({ email: ' a@b.co ', password: 'x', organizationSlug: 'shop', rememberMe: true })).toEqual({});
    expect(validateSignIn({ email: '', password: '', organizationSlug: ' ', rememberMe: true })).toEqual({
      email: 'Email address is required.',
      password: 'Password is required.',
      organizationSlug: 'Workspace URL is required.',
    });
    expect(validateSignIn({ email: 'a@b', password: ' ', organizationSlug: 's', rememberMe: false })).toEqual({
      email: 'Enter a valid email address.',
    });
  });
});

describe('registration failures', () => {
  it.each([
    [new ApiError(409, 'An account with this email already exists.', 'email'), 'An account with this email already exists. Sign in using its existing workspace.', 'account'],
    [new ApiError(409, 'That workspace URL is already taken.', 'organization_slug'), 'That workspace URL is already taken. Go back and choose a different one.', 'workspace'],
    [new Error('Conflict on save'), 'That workspace URL is already taken. Go back and choose a different one.', 'workspace'],
    [new ApiError(422, 'bad'), 'Some details are invalid. Please review and try again.', undefined],
    [new ApiError(400, 'bad'), 'Some details are invalid. Please review and try again.', undefined],
    [new TypeError('Failed to fetch'), 'Unable to reach the server right now. Please try again.', undefined],
    [new ApiError(0, 'backend_unavailable'), 'API error 0: backend_unavailable', undefined],
    [new ApiError(200, 'unexpected_api_response'), 'This app is connected to the wrong service. Please install the latest version from quorvia.app/download.', undefined],
    [new Error('x'.repeat(200)), 'Registration failed. Please try again.', undefined],
  ])('%s', (error, message, goTo) => {
    expect(describeRegistrationFailure(error)).toEqual(goTo ? { message, goTo } : { message });
  });
});

describe('registration session', () => {
  const wire = {
    access_token: 'token-1',
    user_id: 'u1',
    first_name: 'neema',
    last_name: 'chebet',
    user_email: 'neema@rift.example',
    role_type: 'superboss',
    organization_id: 'o1',
    organization_name: 'Rift Crafts',
    permissions: ['dashboard.view', 7],
  };

  it('maps the answer, with an unlisted role as Owner', () => {
    const session = sessionFromRegistration(wire, new Date('2026-01-02T03:04:05Z'));
    expect(session).toEqual({
      id: 'u1',
      user: { id: 'u1', name: 'neema chebet', email: 'neema@rift.example', role: 'Owner', avatarInitials: 'NC' },
      organization: { id: 'o1', name: 'Rift Crafts', businessEmail: 'neema@rift.example', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
      authenticatedAt: '2026-01-02T03:04:05.000Z',
      method: 'email',
      permissions: ['dashboard.view'],
    });
    expect(sessionFromRegistration({ ...wire, role_type: 'admin' }).user.role).toBe('Administrator');
  });

  it('posts trimmed values without a bearer token and keeps the returned token', async () => {
    const post = vi.fn(async () => wire);
    const setAccessToken = vi.fn();
    const transport = { post, setAccessToken } as unknown as Transport;
    await registerWorkspace(
      { organizationName: ' Rift ', organizationSlug: ' rift ', firstName: ' Neema ', lastName: ' Chebet ', email: ' Neema@Rift.Example ', password: ' pass word ' },
      transport,
    );
    expect(post).toHaveBeenCalledWith(
      '/api/v1/auth/register',
      { organization_name: 'Rift', organization_slug: 'rift', first_name: 'Neema', last_name: 'Chebet', email: 'neema@rift.example', password: ' pass word ' },
      { skipAuth: true },
    );
    expect(setAccessToken).toHaveBeenCalledWith('token-1');
  });
});
