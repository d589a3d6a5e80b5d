import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { textFaceReady } from '../theme/fonts';
import { applyAppearancePreferences, type AppearancePreferences } from '../theme/preferences';

/** Nothing at all is shown until the first restore attempt has ended and the text face is ready. */
function useFirstRestore(): boolean {
  const restoreSession = useAppStore((s) => s.restoreSession);
  const [done, setDone] = useState(false);
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void Promise.allSettled([restoreSession(), textFaceReady()]).then(() => setDone(true));
  }, [restoreSession]);
  return done;
}

type PreferenceActions = {
  loadUserPreferences?: () => Promise<unknown>;
  userPreferences?: AppearancePreferences;
};

/**
 * Whenever a session is set the user's preferences are loaded; whatever record the store
 * holds (its defaults at first, or when loading fails) is applied to the display, and again
 * each time it changes (a save in Appearance).
 */
function usePreferencesOnSession() {
  const session = useAppStore((s) => s.session);
  const stored = useAppStore((s) => (s as unknown as PreferenceActions).userPreferences);
  useEffect(() => {
    if (!session) return;
    const state = useAppStore.getState() as unknown as PreferenceActions;
    state.loadUserPreferences?.().catch(() => undefined);
  }, [session]);
  useEffect(() => {
    if (session) applyAppearancePreferences(stored ?? {});
  }, [session, stored]);
}

export function Root({ children }: { children: ReactNode }) {
  const ready = useFirstRestore();
  usePreferencesOnSession();
  return ready ? <>{children}</> : null;
}
