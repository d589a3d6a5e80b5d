import type { ResolvedScheme } from './tokens';

export type ColorScheme = 'system' | 'light' | 'dark';

export const SCHEME_STORAGE_KEY = 'quorvia-color-scheme';
export const SCHEME_CHANGED_EVENT = 'quorvia-scheme-changed';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function isColorScheme(value: unknown): value is ColorScheme {
  return value === 'system' || value === 'light' || value === 'dark';
}

export function readStoredScheme(): ColorScheme {
  try {
    const stored = window.localStorage.getItem(SCHEME_STORAGE_KEY);
    return isColorScheme(stored) ? stored : 'system';
  } catch {
    return 'system';
  }
}

export function writeStoredScheme(scheme: ColorScheme): void {
  try {
    window.localStorage.setItem(SCHEME_STORAGE_KEY, scheme);
  } catch {
    // Storage may be disabled; the choice then lasts for this run only.
  }
}

/** Writes the scheme and tells any mounted theme controller, without needing a reference to it. */
export function announceScheme(scheme: ColorScheme): void {
  writeStoredScheme(scheme);
  try {
    window.dispatchEvent(new CustomEvent(SCHEME_CHANGED_EVENT, { detail: scheme }));
  } catch {
    // A failing event is harmless: the stored key is read at the next mount.
  }
}

export function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveScheme(scheme: ColorScheme, prefersDark: boolean): ResolvedScheme {
  if (scheme === 'system') return prefersDark ? 'dark' : 'light';
  return scheme;
}

export function watchSystemPreference(onChange: (prefersDark: boolean) => void): () => void {
  if (typeof window.matchMedia !== 'function') return () => undefined;
  const query = window.matchMedia(DARK_QUERY);
  const listener = (event: MediaQueryListEvent) => onChange(event.matches);
  query.addEventListener('change', listener);
  return () => query.removeEventListener('change', listener);
}
