import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { applyAppearancePreferences, type AppearancePreferences } from '../theme/preferences';

/** Nothing at all is shown until the first restore attempt has ended. */
function useFirstRestore(): boolean {
  const restoreSession = useAppStore((s) => s.restoreSession);
  const [done, setDone] = useState(false);
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    restoreSession()
      .catch(() => false)
      .finally(() => setDone(true));
  }, [restoreSession]);
  return done;
}

type PreferenceActions = {
  loadUserPreferences?: () => Promise<unknown>;
  userPreferences?: AppearancePreferences;
};

/**
 * The preferences slice applies what it loads. Until that slice is registered, or when
 * loading fails, the record already in the store (its defaults at first) is applied here.
 */
function usePreferencesOnSession() {
  const session = useAppStore((s) => s.session);
  useEffect(() => {
    if (!session) return;
    const state = useAppStore.getState() as unknown as PreferenceActions;
    const applyStored = () => applyAppearancePreferences(state.userPreferences ?? {});
    if (state.loadUserPreferences) state.loadUserPreferences().catch(applyStored);
    else applyStored();
  }, [session]);
}

export function Root({ children }: { children: ReactNode }) {
  const ready = useFirstRestore();
  usePreferencesOnSession();
  return ready ? <>{children}</> : null;
}
