import type { GetState, SetState } from '../store/types';
import type { AuthClient, LoginInput, MfaEnrollment, SupportImpersonationInput } from './authClient';
import type { Session } from './session';
import { mfaMessage, signInMessage } from './signInErrors';

export type MfaChallenge = { mfaSessionToken: string; enrollmentRequired: boolean };

export type AuthSlice = {
  session: Session | undefined;
  isAuthenticating: boolean;
  isRestoringSession: boolean;
  authError: string | undefined;
  mfaChallenge: MfaChallenge | undefined;
  mfaError: string | undefined;
  loginWithEmail(input: LoginInput): Promise<void>;
  resolveMfaEnrollment(): Promise<MfaEnrollment>;
  submitMfaCode(code: string): Promise<void>;
  cancelMfaChallenge(): void;
  cancelAuthentication(): void;
  clearAuthError(): void;
  setSession(session: Session): void;
  restoreSession(): Promise<boolean>;
  startSupportImpersonation(input: SupportImpersonationInput): Promise<void>;
  exitSupportImpersonation(): Promise<void>;
  logout(): Promise<void>;
  logoutAll(): Promise<void>;
  mfaSelfEnroll(): Promise<MfaEnrollment>;
  mfaSelfVerify(code: string): Promise<string[]>;
  mfaSelfDisable(password: string): Promise<void>;
  mfaSelfRegenerateRecoveryCodes(password: string, code: string): Promise<string[]>;
};

export function createAuthSlice(auth: AuthClient) {
  return (set: SetState, get: GetState): AuthSlice => {
    // Not visible state: lets a cancelled or superseded sign-in drop its result.
    let attempt = 0;

    const signedIn = (session: Session) => set({ session, isAuthenticating: false, authError: undefined });

    const enterWorkspace = (session: Session) => {
      signedIn(session);
      get().resetWorkspace();
    };

    const setMfaFlag = (enabled: boolean) => {
      const session = get().session;
      if (session) set({ session: { ...session, user: { ...session.user, mfaEnabled: enabled } } });
    };

    const signOut = async (run: () => Promise<void>) => {
      await run().catch(() => undefined);
      set({
        session: undefined,
        isAuthenticating: false,
        isRestoringSession: false,
        authError: undefined,
        isNotificationsOpen: false,
        isSearchOpen: false,
        searchQuery: '',
        searchResults: [],
      });
      get().resetWorkspace();
    };

    return {
      session: undefined,
      isAuthenticating: false,
      isRestoringSession: false,
      authError: undefined,
      mfaChallenge: undefined,
      mfaError: undefined,

      loginWithEmail: async (input) => {
        const mine = ++attempt;
        set({ isAuthenticating: true, authError: undefined, mfaChallenge: undefined, mfaError: undefined });
        let result;
        try {
          result = await auth.loginWithEmail(input);
        } catch (error) {
          if (attempt === mine) set({ isAuthenticating: false, authError: signInMessage(error) });
          throw error;
        }
        if (attempt !== mine) throw new Error('Authentication attempt cancelled.');
        if (result.kind === 'mfa_required') {
          const { mfaSessionToken, enrollmentRequired } = result;
          set({ isAuthenticating: false, authError: undefined, mfaChallenge: { mfaSessionToken, enrollmentRequired } });
          return;
        }
        signedIn(result.session);
      },

      resolveMfaEnrollment: async () => {
        const challenge = get().mfaChallenge;
        if (!challenge) throw new Error('No pending MFA enrollment.');
        const mine = attempt;
        const enrollment = await auth.mfaLoginEnroll(challenge.mfaSessionToken);
        if (attempt !== mine) throw new Error('Authentication attempt cancelled.');
        return enrollment;
      },

      submitMfaCode: async (code) => {
        const challenge = get().mfaChallenge;
        if (!challenge) throw new Error('No pending MFA challenge.');
        // The code step belongs to the sign-in attempt that opened it; a cancel or a new
        // sign-in while the code is checked must not be overtaken by this answer.
        const mine = attempt;
        set({ isAuthenticating: true, mfaError: undefined });
        let session;
        try {
          session = await auth.mfaLoginVerify(challenge.mfaSessionToken, code);
        } catch (error) {
          if (attempt === mine) set({ isAuthenticating: false, mfaError: mfaMessage(error) });
          throw error;
        }
        if (attempt !== mine) throw new Error('Authentication attempt cancelled.');
        set({ session, isAuthenticating: false, mfaChallenge: undefined, mfaError: undefined, authError: undefined });
      },

      cancelMfaChallenge: () => {
        attempt += 1;
        set({ mfaChallenge: undefined, mfaError: undefined, isAuthenticating: false });
      },
      cancelAuthentication: () => {
        attempt += 1;
        set({ isAuthenticating: false, authError: undefined, mfaChallenge: undefined, mfaError: undefined });
      },
      clearAuthError: () => set({ authError: undefined }),
      setSession: signedIn,

      restoreSession: async () => {
        if (get().isRestoringSession) return false;
        set({ isRestoringSession: true });
        const session = await auth.tryRestoreSession();
        if (!session) {
          set({ isRestoringSession: false });
          return false;
        }
        set({ session, isRestoringSession: false, authError: undefined });
        return true;
      },

      startSupportImpersonation: async (input) => {
        const operator = get().session;
        if (!operator) throw new Error('No authenticated platform session is active.');
        enterWorkspace(await auth.startSupportImpersonation(input, operator));
      },
      exitSupportImpersonation: async () => {
        enterWorkspace(await auth.exitSupportImpersonation());
      },

      logout: () => signOut(auth.logout),
      logoutAll: () => signOut(auth.logoutAll),

      mfaSelfEnroll: () => auth.mfaEnroll(),
      mfaSelfVerify: async (code) => {
        const codes = await auth.mfaVerify(code);
        setMfaFlag(true);
        return codes;
      },
      mfaSelfDisable: async (password) => {
        await auth.mfaDisable(password);
        setMfaFlag(false);
      },
      mfaSelfRegenerateRecoveryCodes: (password, code) => auth.mfaRegenerateRecoveryCodes(password, code),
    };
  };
}
