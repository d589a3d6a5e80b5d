// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createTransport } from '../api/transport';
import { createAppStore } from '../store/appStore';
import { createFakeFetch, json, type FakeRoute } from '../testing/fakeFetch';
import { createAuthClient } from './authClient';
import { mapSession } from './session';

const ME = {
  id: 'u1',
  email: 'amina@example.test',
  first_name: 'Amina',
  last_name: 'Otieno',
  role_type: 'agent',
  organization_id: 'org1',
  organization_name: 'Duka',
  permissions: ['inbox.view'],
};
const signedInSession = () => mapSession(ME);
const credentials = { email: 'amina@example.test', password: 'pw', organizationSlug: 'duka', rememberMe: true };

function setup(routes: Record<string, FakeRoute>) {
  const server = createFakeFetch({ 'GET /api/v1/auth/me': () => json(ME), ...routes });
  const transport = createTransport({ origin: 'https://crm.example.test', fetchImpl: server.fetchImpl });
  const auth = createAuthClient(transport);
  const store = createAppStore({ auth });
  return { server, transport, auth, store };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('email sign-in', () => {
  it.each([
    ['a wrong password, whatever the detail', json({ detail: 'Incorrect password' }, 401), 'Check your email, password, and Workspace URL, then try again.'],
    ['a suspended account', json({ detail: 'Account suspended' }, 403), 'This account is deactivated. Contact your administrator.'],
    ['an unknown workspace', json({ detail: 'No workspace exists for duka' }, 403), 'No workspace exists with this URL. Check the spelling and try again.'],
    ['any other refusal', json({ detail: 'Forbidden' }, 403), "You don't have access to this workspace."],
    ['a server error', json({ detail: 'boom' }, 500), 'Sign-in failed. Please try again.'],
    ['an unreachable server', new TypeError('fetch failed'), "Can't reach the Quorvia backend. Make sure it's running and try again."],
    ['an HTML answer', { status: 200, body: '<html>', contentType: 'text/html' }, 'Sign-in failed. Please try again.'],
  ])('shows the message for %s', async (_name, answer, message) => {
    const { store } = setup({ 'POST /api/v1/auth/login': () => answer });
    await expect(store.getState().loginWithEmail(credentials)).rejects.toBeInstanceOf(Error);
    const state = store.getState();
    expect(state.authError).toBe(message);
    expect(state.isAuthenticating).toBe(false);
    expect(state.session).toBeUndefined();
  });

  it('signs in, sending the wire body without a bearer, and keeps the token for me', async () => {
    const { store, server, transport } = setup({ 'POST /api/v1/auth/login': () => json({ access_token: 'tok' }) });
    transport.setAccessToken('old');
    await store.getState().loginWithEmail(credentials);
    const [login, me] = server.calls;
    expect(login!.body).toEqual({ email: 'amina@example.test', password: 'pw', organization_slug: 'duka', remember_me: true });
    expect(login!.headers.Authorization).toBeUndefined();
    expect(me!.headers.Authorization).toBe('Bearer tok');
    expect(store.getState().session?.user.name).toBe('Amina Otieno');
    expect(store.getState().isAuthenticating).toBe(false);
  });

  it('opens an MFA challenge with an empty token when the server sends none', async () => {
    const { store, transport } = setup({
      'POST /api/v1/auth/login': () => json({ mfa_required: true, mfa_enrollment_required: true }),
    });
    transport.setAccessToken('kept');
    await store.getState().loginWithEmail(credentials);
    expect(store.getState().mfaChallenge).toEqual({ mfaSessionToken: '', enrollmentRequired: true });
    expect(transport.getAccessToken()).toBe('kept');
  });

  it('drops the result of a cancelled attempt', async () => {
    const gate = deferred<void>();
    const { store } = setup({
      'POST /api/v1/auth/login': async () => {
        await gate.promise;
        return json({ access_token: 'late' });
      },
    });
    const pending = store.getState().loginWithEmail(credentials);
    store.getState().cancelAuthentication();
    gate.resolve();
    await expect(pending).rejects.toThrow('Authentication attempt cancelled.');
    expect(store.getState()).toMatchObject({ session: undefined, authError: undefined, isAuthenticating: false });
  });

  it('leaves a newer attempt alone when a superseded one fails', async () => {
    const first = deferred<void>();
    let call = 0;
    const { store } = setup({
      'POST /api/v1/auth/login': async () => {
        call += 1;
        if (call === 1) {
          await first.promise;
          return json({ detail: 'bad' }, 401);
        }
        return new Promise(() => undefined);
      },
    });
    const older = store.getState().loginWithEmail(credentials);
    void store.getState().loginWithEmail(credentials);
    first.resolve();
    await expect(older).rejects.toBeInstanceOf(Error);
    expect(store.getState()).toMatchObject({ isAuthenticating: true, authError: undefined });
  });
});

describe('MFA sign-in step', () => {
  it('refuses without a challenge', async () => {
    const { store } = setup({});
    await expect(store.getState().submitMfaCode('123456')).rejects.toThrow('No pending MFA challenge.');
    await expect(store.getState().resolveMfaEnrollment()).rejects.toThrow('No pending MFA enrollment.');
  });

  it('keeps the challenge after a wrong code and signs in with the right one', async () => {
    const { store, server } = setup({
      'POST /api/v1/auth/login': () => json({ mfa_required: true, mfa_session_token: 'm1' }),
      'POST /api/v1/auth/mfa/login-verify': (call) =>
        (call.body as { code: string }).code === '111111' ? json({ access_token: 't' }) : json({ detail: 'bad' }, 401),
    });
    await store.getState().loginWithEmail(credentials);
    await expect(store.getState().submitMfaCode('000000')).rejects.toBeInstanceOf(Error);
    expect(store.getState().mfaError).toBe('Invalid authentication code. Please try again.');
    expect(store.getState().mfaChallenge?.mfaSessionToken).toBe('m1');
    await store.getState().submitMfaCode('111111');
    expect(store.getState()).toMatchObject({ mfaChallenge: undefined, mfaError: undefined, isAuthenticating: false });
    expect(store.getState().session?.user.id).toBe('u1');
    expect(server.calls.at(-2)!.body).toEqual({ mfa_session_token: 'm1', code: '111111' });
  });
});

describe('cancelling the MFA step', () => {
  it.each([
    ['a cancel', (store: ReturnType<typeof setup>['store']) => store.getState().cancelMfaChallenge()],
    ['a closed dialog', (store: ReturnType<typeof setup>['store']) => store.getState().cancelAuthentication()],
  ])('drops a code answer that arrives after %s', async (_name, cancel) => {
    const gate = deferred<void>();
    const { store } = setup({
      'POST /api/v1/auth/login': () => json({ mfa_required: true, mfa_session_token: 'm1' }),
      'POST /api/v1/auth/mfa/login-verify': async () => {
        await gate.promise;
        return json({ access_token: 'late' });
      },
    });
    await store.getState().loginWithEmail(credentials);
    const pending = store.getState().submitMfaCode('111111');
    cancel(store);
    gate.resolve();
    await expect(pending).rejects.toThrow('Authentication attempt cancelled.');
    expect(store.getState()).toMatchObject({ session: undefined, mfaChallenge: undefined, isAuthenticating: false });
  });

  it('keeps the new challenge of a sign-in made after a cancel when the old code fails late', async () => {
    const gate = deferred<void>();
    let logins = 0;
    const { store } = setup({
      'POST /api/v1/auth/login': () => json({ mfa_required: true, mfa_session_token: `m${(logins += 1)}` }),
      'POST /api/v1/auth/mfa/login-verify': async () => {
        await gate.promise;
        return json({ detail: 'Invalid code' }, 401);
      },
    });
    await store.getState().loginWithEmail(credentials);
    const old = store.getState().submitMfaCode('000000');
    store.getState().cancelMfaChallenge();
    await store.getState().loginWithEmail(credentials);
    gate.resolve();
    await expect(old).rejects.toBeInstanceOf(Error);
    expect(store.getState()).toMatchObject({ mfaChallenge: { mfaSessionToken: 'm2' }, mfaError: undefined, isAuthenticating: false });
  });

  it('refuses an enrolment answer that arrives after a cancel', async () => {
    const gate = deferred<void>();
    const { store } = setup({
      'POST /api/v1/auth/login': () => json({ mfa_required: true, mfa_enrollment_required: true, mfa_session_token: 'm1' }),
      'POST /api/v1/auth/mfa/login-enroll': async () => {
        await gate.promise;
        return json({ secret: 'S', provisioning_uri: 'otpauth://x' });
      },
    });
    await store.getState().loginWithEmail(credentials);
    const pending = store.getState().resolveMfaEnrollment();
    store.getState().cancelMfaChallenge();
    gate.resolve();
    await expect(pending).rejects.toThrow('Authentication attempt cancelled.');
  });
});

describe('session restore', () => {
  it('refuses to run twice at once and restores the session', async () => {
    const gate = deferred<void>();
    const { store, server } = setup({
      'POST /api/v1/auth/refresh': async () => {
        await gate.promise;
        return json({ access_token: 'r1' });
      },
    });
    const first = store.getState().restoreSession();
    await expect(store.getState().restoreSession()).resolves.toBe(false);
    gate.resolve();
    await expect(first).resolves.toBe(true);
    expect(store.getState().session?.id).toBe('u1');
    expect(store.getState().isRestoringSession).toBe(false);
    expect(server.calls.filter((c) => c.path === '/api/v1/auth/refresh')).toHaveLength(1);
  });

  it('fails silently without a session', async () => {
    const { store } = setup({ 'POST /api/v1/auth/refresh': () => json({ detail: 'no cookie' }, 401) });
    await expect(store.getState().restoreSession()).resolves.toBe(false);
    expect(store.getState()).toMatchObject({ session: undefined, isRestoringSession: false, authError: undefined });
  });
});

describe('support impersonation', () => {
  const input = { organizationId: 'org9', reason: 'Customer asked for help', stepUpToken: 'step' };

  it('restores the operator token and ends the session when me fails, and allows a new start', async () => {
    let meFails = true;
    const { store, server, transport, auth } = setup({
      'POST /api/v1/platform-admin/impersonation/start': () => json({ access_token: 'target', session: { id: 'sup/1' } }),
      'POST /api/v1/platform-admin/impersonation/sup%2F1/end': () => json({}, 500),
      'GET /api/v1/auth/me': (call) =>
        meFails && call.headers.Authorization === 'Bearer target' ? json({ detail: 'boom' }, 500) : json(ME),
    });
    transport.setAccessToken('operator');
    store.getState().setSession(signedInSession());
    const before = store.getState().session;
    await expect(store.getState().startSupportImpersonation(input)).rejects.toThrow('API error 500: boom');
    expect(transport.getAccessToken()).toBe('operator');
    expect(auth.hasSupportContext()).toBe(false);
    expect(store.getState().session).toBe(before);
    const end = server.calls.find((c) => c.path.endsWith('/end'))!;
    expect(end.body).toEqual({ reason: 'Support session setup did not complete.' });
    expect(end.headers.Authorization).toBe('Bearer operator');
    meFails = false;
    await store.getState().startSupportImpersonation(input);
    expect(transport.getAccessToken()).toBe('target');
  });

  it('refuses a start without a session, without a token, or while one is active', async () => {
    const { store, auth, transport } = setup({
      'POST /api/v1/platform-admin/impersonation/start': () => json({ access_token: 'target', session: { id: 's1' } }),
    });
    await expect(store.getState().startSupportImpersonation(input)).rejects.toThrow(
      'No authenticated platform session is active.',
    );
    const operator = signedInSession();
    await expect(auth.startSupportImpersonation(input, operator)).rejects.toThrow(
      'Platform administrator session is unavailable.',
    );
    transport.setAccessToken('operator');
    await auth.startSupportImpersonation(input, operator);
    await expect(auth.startSupportImpersonation(input, operator)).rejects.toThrow('A support session is already active.');
  });

  it('keeps the support context when ending fails and gives back the operator session when it succeeds', async () => {
    let endFails = true;
    const { store, transport, auth } = setup({
      'POST /api/v1/platform-admin/impersonation/start': () => json({ access_token: 'target', session: { id: 's1' } }),
      'POST /api/v1/platform-admin/impersonation/s1/end': (call) => {
        expect(call.body).toEqual({ reason: 'Support session ended by operator.' });
        return endFails ? json({ detail: 'down' }, 503) : json({});
      },
    });
    await expect(store.getState().exitSupportImpersonation()).rejects.toThrow('No support session is active.');
    transport.setAccessToken('operator');
    store.getState().setSession({ ...signedInSession(), id: 'operator-session' });
    store.setState({ roles: [{ id: 'x' } as never] });
    await store.getState().startSupportImpersonation(input);
    expect(store.getState().roles).toEqual([]);
    await expect(store.getState().exitSupportImpersonation()).rejects.toThrow('API error 503: down');
    expect(transport.getAccessToken()).toBe('target');
    expect(auth.hasSupportContext()).toBe(true);
    endFails = false;
    await store.getState().exitSupportImpersonation();
    expect(store.getState().session?.id).toBe('operator-session');
    expect(transport.getAccessToken()).toBe('operator');
  });
});

describe('sign-out', () => {
  it.each(['logout', 'logoutAll'] as const)('%s signs out with an empty workspace even when the server is down', async (action) => {
    const { store, transport } = setup({
      'POST /api/v1/auth/logout': () => new TypeError('fetch failed'),
      'POST /api/v1/auth/logout-all': () => new TypeError('fetch failed'),
    });
    transport.setAccessToken('tok');
    store.getState().setSession(signedInSession());
    store.setState({
      isNotificationsOpen: true,
      isSearchOpen: true,
      searchQuery: 'x',
      auditEvents: [{ id: 'a' } as never],
      roles: [{ id: 'r' } as never],
      sidebarCollapsed: true,
    });
    await store.getState()[action]();
    const state = store.getState();
    expect(transport.getAccessToken()).toBeUndefined();
    expect(state).toMatchObject({
      session: undefined,
      isNotificationsOpen: false,
      isSearchOpen: false,
      searchQuery: '',
      auditEvents: [],
      roles: [],
      sidebarCollapsed: true,
    });
  });
});

describe('self-service MFA', () => {
  it('turns the session flag on and off', async () => {
    const { store, transport } = setup({
      'POST /api/v1/auth/mfa/verify': () => json({ recovery_codes: ['a', 'b'] }),
      'POST /api/v1/auth/mfa/disable': () => ({ status: 204 }),
      'POST /api/v1/auth/mfa/enroll': () => json({ secret: 'S', provisioning_uri: 'otpauth://x' }),
    });
    transport.setAccessToken('tok');
    store.getState().setSession(signedInSession());
    await expect(store.getState().mfaSelfEnroll()).resolves.toEqual({ secret: 'S', provisioningUri: 'otpauth://x' });
    await expect(store.getState().mfaSelfVerify('123456')).resolves.toEqual(['a', 'b']);
    expect(store.getState().session?.user.mfaEnabled).toBe(true);
    await store.getState().mfaSelfDisable('pw');
    expect(store.getState().session?.user.mfaEnabled).toBe(false);
  });
});
