import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import {
  SCHEME_CHANGED_EVENT,
  isColorScheme,
  readStoredScheme,
  resolveScheme,
  systemPrefersDark,
  watchSystemPreference,
  writeStoredScheme,
  type ColorScheme,
} from './scheme';
import { tokensFor, writeTokens, type ResolvedScheme, type TokenSet } from './tokens';

export type ThemeControllerValue = {
  scheme: ColorScheme;
  resolved: ResolvedScheme;
  setScheme: (scheme: ColorScheme) => void;
};

const ThemeContext = createContext<ThemeControllerValue | null>(null);

export function useTheme(): ThemeControllerValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used inside ThemeController');
  return value;
}

function useSchemeState() {
  const [scheme, setSchemeState] = useState<ColorScheme>(readStoredScheme);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);

  useEffect(() => watchSystemPreference(setPrefersDark), []);
  useEffect(() => {
    const adopt = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (isColorScheme(detail)) setSchemeState(detail);
    };
    window.addEventListener(SCHEME_CHANGED_EVENT, adopt);
    return () => window.removeEventListener(SCHEME_CHANGED_EVENT, adopt);
  }, []);

  const setScheme = useCallback((next: ColorScheme) => {
    writeStoredScheme(next);
    setSchemeState(next);
  }, []);

  return { scheme, setScheme, resolved: resolveScheme(scheme, prefersDark) };
}

type ThemeControllerProps = { children: ReactNode; className?: string };

/** Resolves the colour scheme and publishes its token set on the document root and on its own region. */
export function ThemeController({ children, className }: ThemeControllerProps) {
  const { scheme, setScheme, resolved } = useSchemeState();
  const regionRef = useRef<HTMLDivElement>(null);
  const appliedRef = useRef<TokenSet | undefined>(undefined);

  useLayoutEffect(() => {
    const next = tokensFor(resolved);
    const previous = appliedRef.current;
    writeTokens(document.documentElement, next, previous);
    if (regionRef.current) writeTokens(regionRef.current, next, previous);
    document.documentElement.dataset.theme = resolved;
    appliedRef.current = next;
  }, [resolved]);

  const value = useMemo(() => ({ scheme, resolved, setScheme }), [scheme, resolved, setScheme]);
  return (
    <ThemeContext.Provider value={value}>
      <div ref={regionRef} className={className ?? 'theme-region'} data-theme={resolved}>
        {children}
      </div>
    </ThemeContext.Provider>
  );
}
