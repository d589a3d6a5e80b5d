import type { LoginInput } from '../../core/auth/authClient';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';

export type SignInCredentials = LoginInput & { method: 'email' };

/**
 * The one place the signed-out screens hand their result to. Both paths end with a
 * session in the store, and the route table then moves on to /app/dashboard.
 */
export function signIn({ email, password, organizationSlug, rememberMe }: SignInCredentials): Promise<void> {
  return useAppStore.getState().loginWithEmail({ email, password, organizationSlug, rememberMe });
}

export function enterRegisteredWorkspace(session: Session): void {
  useAppStore.getState().setSession(session);
}
