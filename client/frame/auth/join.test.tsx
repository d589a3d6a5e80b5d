import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { json } from '../../core/testing/fakeFetch';
import { renderAt, serveApi } from '../../core/testing/screenTesting';
import { JoinScreen } from './JoinScreen';
import { emptyJoin, tokenFromSearch, validateJoin } from './join';

const preview = (over: Record<string, unknown> = {}) => ({ email: 'neo@acme.test', organization_name: 'Acme', organization_slug: 'acme', role_name: 'Night shift', expires_at: '2030-01-01T00:00:00Z', has_account: false, ...over });
const routes = { '/join': <JoinScreen />, '/app/dashboard': <p>dashboard</p>, '/login': <p>login</p> };
const type = (label: RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});
beforeEach(() => useAppStore.setState({ session: undefined }));

describe('join rules', () => {
  it.each([
    [{}, false, { firstName: 'First name is required.', lastName: 'Last name is required.', password: 'Password must be at least 8 characters.' }],
    [{ firstName: 'Neo', lastName: 'A', password: 'long-enough', confirmPassword: 'other' }, false, { confirmPassword: 'Passwords do not match.' }],
    [{ firstName: ' Neo ', lastName: 'A', password: 'long-enough', confirmPassword: 'long-enough' }, false, {}],
    [{}, true, { password: 'Password is required.' }],
    [{ password: 'x' }, true, {}],
  ])('%o (existing account: %s)', (values, existing, errors) => {
    expect(validateJoin({ ...emptyJoin, ...values }, existing)).toEqual(errors);
  });

  it('reads the token from the link', () => {
    expect(tokenFromSearch('?token=%20abc%2B1%20')).toBe('abc+1');
    expect(tokenFromSearch('')).toBe('');
  });
});

describe('join screen', () => {
  it('creates the account from the link and enters the workspace as the new member', async () => {
    const fake = serveApi({
      'POST /api/v1/team/invitations/preview': () => json(preview()),
      'POST /api/v1/team/invitations/accept': () => json({ membership_id: 'm9', email: 'neo@acme.test', organization_slug: 'acme' }, 201),
      'POST /api/v1/auth/login': () => json({ access_token: 'tok', token_type: 'bearer' }),
      'GET /api/v1/auth/me': () => json({ id: 'u9', email: 'neo@acme.test', first_name: 'Neo', last_name: 'A', role_type: 'custom', role_name: 'Night shift', organization_id: 'o', organization_name: 'Acme', permissions: ['dashboard.view'] }),
    });
    renderAt('/join?token=t0k', routes);
    expect(await screen.findByRole('heading', { name: 'Join Acme' })).toBeInTheDocument();
    expect(screen.getByText(/with the role/)).toHaveTextContent('You were invited as neo@acme.test with the role Night shift.');
    fireEvent.click(screen.getByRole('button', { name: 'Join workspace' }));
    expect(await screen.findByText('First name is required.')).toBeInTheDocument();
    expect(fake.calls.some((c) => c.path.endsWith('/accept'))).toBe(false);
    type(/First name/, ' Neo ');
    type(/Last name/, 'A');
    type(/^Password/, 'long-enough');
    type(/Confirm password/, 'long-enough');
    fireEvent.click(screen.getByRole('button', { name: 'Join workspace' }));
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/dashboard'));
    const accept = fake.calls.find((c) => c.path === '/api/v1/team/invitations/accept');
    expect(accept?.body).toEqual({ token: 't0k', password: 'long-enough', first_name: 'Neo', last_name: 'A' });
    expect(fake.calls.find((c) => c.path === '/api/v1/auth/login')?.body).toMatchObject({ email: 'neo@acme.test', organization_slug: 'acme' });
    expect(useAppStore.getState().session?.user.role).toBe('Night shift');
  });

  it('asks an existing account only for its password and keeps the form on a refusal', async () => {
    serveApi({
      'POST /api/v1/team/invitations/preview': () => json(preview({ has_account: true })),
      'POST /api/v1/team/invitations/accept': () => json({ detail: { message: 'Incorrect password for this account.', field: 'password' } }, 403),
    });
    renderAt('/join?token=t0k', routes);
    await screen.findByRole('heading', { name: 'Join Acme' });
    expect(screen.queryByLabelText(/First name/)).toBeNull();
    type(/^Password/, 'wrong');
    fireEvent.click(screen.getByRole('button', { name: 'Join workspace' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect password for this account.');
    expect(screen.getByLabelText(/^Password/)).toHaveValue('wrong');
  });

  it.each([
    ['/join', 'This invitation link is incomplete.'],
    ['/join?token=used', 'This invitation is no longer valid.'],
    ['/join?token=nope', 'This invitation link is not valid.'],
  ])('%s explains why it cannot be used', async (url, message) => {
    serveApi({
      'POST /api/v1/team/invitations/preview': (call) =>
        (call.body as { token: string }).token === 'used' ? json({ detail: 'This invitation is no longer valid.' }, 409) : json({ detail: 'Invitation not found.' }, 404),
    });
    renderAt(url, routes);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('heading', { name: 'Invitation unavailable' })).toBeInTheDocument();
  });
});
