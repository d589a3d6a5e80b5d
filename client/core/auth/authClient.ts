import { ApiError, isApiError } from '../api/apiError';
import { api, type Transport } from '../api/transport';
import { mapSession, type Session, type WireMe } from './session';

export type LoginInput = {
  email: string;
  password: string;
  organizationSlug: string;
  rememberMe: boolean;
};

export type LoginResult =
  | { kind: 'authenticated'; session: Session }
  | { kind: 'mfa_required'; mfaSessionToken: string; enrollmentRequired: boolean };

export type MfaEnrollment = { secret: string; provisioningUri: string };

export type SupportImpersonationInput = {
  organizationId: string;
  reason: string;
  stepUpToken: string;
};

type SupportContext = {
  operatorToken: string;
  targetToken: string | undefined;
  operatorSession: Session;
  supportSessionId: string;
};

export type AuthClient = ReturnType<typeof createAuthClient>;

type TokenAnswer = { access_token?: unknown };

const tokenOf = (answer: unknown): string | undefined => {
  const token = (answer as TokenAnswer | null | undefined)?.access_token;
  return typeof token === 'string' && token !== '' ? token : undefined;
};

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

const recoveryCodesOf = (answer: unknown): string[] => {
  const codes = (answer as { recovery_codes?: unknown } | null | undefined)?.recovery_codes;
  return Array.isArray(codes) ? codes.filter((code): code is string => typeof code === 'string') : [];
};

const enrollmentOf = (answer: unknown): MfaEnrollment => {
  const wire = (answer ?? {}) as { secret?: unknown; provisioning_uri?: unknown };
  return { secret: textOf(wire.secret), provisioningUri: textOf(wire.provisioning_uri) };
};

const endPath = (id: string) => `/api/v1/platform-admin/impersonation/${encodeURIComponent(id)}/end`;

export function createAuthClient(transport: Transport = api, clock: () => Date = () => new Date()) {
  let support: SupportContext | undefined;

  async function me(): Promise<Session> {
    return mapSession(await transport.get<WireMe>('/api/v1/auth/me'), clock());
  }

  async function loginWithEmail(input: LoginInput): Promise<LoginResult> {
    let answer: Record<string, unknown>;
    try {
      answer = await transport.post<Record<string, unknown>>(
        '/api/v1/auth/login',
        {
          email: input.email,
          password: input.password,
          organization_slug: input.organizationSlug,
          remember_me: input.rememberMe,
        },
        { skipAuth: true },
      );
    } catch (error) {
      if (isApiError(error) && error.status === 401) throw new ApiError(401, 'invalid_credentials');
      throw error;
    }
    if (answer?.mfa_required === true) {
      return {
        kind: 'mfa_required',
        mfaSessionToken: textOf(answer.mfa_session_token),
        enrollmentRequired: answer.mfa_enrollment_required === true,
      };
    }
    transport.setAccessToken(tokenOf(answer));
    return { kind: 'authenticated', session: await me() };
  }

  async function mfaLoginVerify(mfaSessionToken: string, code: string): Promise<Session> {
    const answer = await transport.post(
      '/api/v1/auth/mfa/login-verify',
      { mfa_session_token: mfaSessionToken, code },
      { skipAuth: true },
    );
    transport.setAccessToken(tokenOf(answer));
    return me();
  }

  async function refresh(): Promise<Session> {
    const answer = await transport.post('/api/v1/auth/refresh');
    transport.setAccessToken(tokenOf(answer));
    return me();
  }

  async function startSupportImpersonation(
    input: SupportImpersonationInput,
    operatorSession: Session,
  ): Promise<Session> {
    if (support) throw new Error('A support session is already active.');
    const operatorToken = transport.getAccessToken();
    if (!operatorToken) throw new Error('Platform administrator session is unavailable.');
    const answer = await transport.post<{ access_token?: unknown; session?: { id?: unknown } }>(
      '/api/v1/platform-admin/impersonation/start',
      { organization_id: input.organizationId, reason: input.reason, step_up_token: input.stepUpToken },
    );
    const context: SupportContext = {
      operatorToken,
      targetToken: tokenOf(answer),
      operatorSession,
      supportSessionId: textOf(answer?.session?.id),
    };
    support = context;
    transport.setAccessToken(context.targetToken);
    try {
      return await me();
    } catch (error) {
      transport.setAccessToken(operatorToken);
      await transport
        .post(endPath(context.supportSessionId), { reason: 'Support session setup did not complete.' })
        .catch(() => undefined);
      support = undefined;
      throw error;
    }
  }

  async function exitSupportImpersonation(): Promise<Session> {
    const context = support;
    if (!context) throw new Error('No support session is active.');
    transport.setAccessToken(context.operatorToken);
    try {
      await transport.post(endPath(context.supportSessionId), { reason: 'Support session ended by operator.' });
    } catch (error) {
      transport.setAccessToken(context.targetToken);
      throw error;
    }
    support = undefined;
    return context.operatorSession;
  }

  return {
    loginWithEmail,
    mfaLoginEnroll: async (mfaSessionToken: string): Promise<MfaEnrollment> =>
      enrollmentOf(
        await transport.post('/api/v1/auth/mfa/login-enroll', { mfa_session_token: mfaSessionToken }, { skipAuth: true }),
      ),
    mfaLoginVerify,
    mfaEnroll: async (): Promise<MfaEnrollment> => enrollmentOf(await transport.post('/api/v1/auth/mfa/enroll')),
    mfaVerify: async (code: string): Promise<string[]> =>
      recoveryCodesOf(await transport.post('/api/v1/auth/mfa/verify', { code })),
    mfaDisable: async (password: string): Promise<void> => {
      await transport.post('/api/v1/auth/mfa/disable', { password });
    },
    mfaRegenerateRecoveryCodes: async (password: string, code: string): Promise<string[]> =>
      recoveryCodesOf(await transport.post('/api/v1/auth/mfa/recovery-codes/regenerate', { password, code })),
    startSupportImpersonation,
    exitSupportImpersonation,
    hasSupportContext: () => support !== undefined,
    refresh,
    tryRestoreSession: (): Promise<Session | undefined> => refresh().catch(() => undefined),
    async logout(): Promise<void> {
      if (support) await exitSupportImpersonation().catch(() => undefined);
      await transport.post('/api/v1/auth/logout').catch(() => undefined);
      // A support context that outlived sign-out would refuse every later start until restart.
      support = undefined;
      transport.clearAccessToken();
    },
    async logoutAll(): Promise<void> {
      await transport.post('/api/v1/auth/logout-all').catch(() => undefined);
      support = undefined;
      transport.clearAccessToken();
    },
  };
}

/** The program's one auth client; it owns the single support context. */
export const authClient: AuthClient = createAuthClient();
