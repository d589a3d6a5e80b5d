import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyAppearancePreferences } from './preferences';
import { SCHEME_CHANGED_EVENT, SCHEME_STORAGE_KEY, readStoredScheme, resolveScheme } from './scheme';
import { ThemeController, useTheme } from './ThemeController';

type Listener = (event: MediaQueryListEvent) => void;

function fakeSystemPreference(initialDark: boolean) {
  const listeners = new Set<Listener>();
  let dark = initialDark;
  vi.stubGlobal('matchMedia', (query: string) => ({
    get matches() {
      return dark;
    },
    media: query,
    addEventListener: (_: string, listener: Listener) => listeners.add(listener),
    removeEventListener: (_: string, listener: Listener) => listeners.delete(listener),
  }));
  return (nextDark: boolean) => {
    dark = nextDark;
    for (const listener of listeners) listener({ matches: nextDark } as MediaQueryListEvent);
  };
}

function Probe() {
  const { scheme, resolved, setScheme } = useTheme();
  return (
    <button type="button" onClick={() => setScheme('light')}>
      {scheme}:{resolved}
    </button>
  );
}

const rootStyle = () => document.documentElement.style;

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  window.localStorage.clear();
  document.documentElement.removeAttribute('style');
});

describe('scheme resolution', () => {
  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ] as const)('%s with system dark=%s → %s', (scheme, dark, resolved) => {
    expect(resolveScheme(scheme, dark)).toBe(resolved);
  });

  it('reads an unknown stored value as system', () => {
    window.localStorage.setItem(SCHEME_STORAGE_KEY, 'blue');
    expect(readStoredScheme()).toBe('system');
  });
});

describe('ThemeController', () => {
  let setSystemDark: (dark: boolean) => void;
  beforeEach(() => {
    setSystemDark = fakeSystemPreference(false);
  });

  it('follows the system preference live only while the scheme is system', () => {
    render(
      <ThemeController>
        <Probe />
      </ThemeController>,
    );
    expect(screen.getByRole('button')).toHaveTextContent('system:light');
    expect(rootStyle().getPropertyValue('--color-main')).toBe('#ffffff');

    act(() => setSystemDark(true));
    expect(screen.getByRole('button')).toHaveTextContent('system:dark');
    expect(rootStyle().getPropertyValue('--color-main')).toBe('#111918');

    act(() => screen.getByRole('button').click());
    expect(window.localStorage.getItem(SCHEME_STORAGE_KEY)).toBe('light');
    act(() => setSystemDark(false));
    act(() => setSystemDark(true));
    expect(screen.getByRole('button')).toHaveTextContent('light:light');
    expect(rootStyle().getPropertyValue('--color-main')).toBe('#ffffff');
  });

  it('adopts valid scheme events and ignores others', () => {
    render(
      <ThemeController>
        <Probe />
      </ThemeController>,
    );
    act(() => {
      window.dispatchEvent(new CustomEvent(SCHEME_CHANGED_EVENT, { detail: 'dark' }));
    });
    expect(screen.getByRole('button')).toHaveTextContent('dark:dark');
    act(() => {
      window.dispatchEvent(new CustomEvent(SCHEME_CHANGED_EVENT, { detail: 'purple' }));
    });
    expect(screen.getByRole('button')).toHaveTextContent('dark:dark');
  });

  it('keeps working when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    render(
      <ThemeController>
        <Probe />
      </ThemeController>,
    );
    expect(screen.getByRole('button')).toHaveTextContent('system:light');
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveTextContent('light:light');
    vi.restoreAllMocks();
  });
});

describe('applyAppearancePreferences', () => {
  it('sets density, text size and motion attributes and announces the scheme', () => {
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(SCHEME_CHANGED_EVENT, listener);
    applyAppearancePreferences({ compactMode: true, fontSize: 'small', reduceMotion: true, appearance: 'dark' });
    window.removeEventListener(SCHEME_CHANGED_EVENT, listener);

    const root = document.documentElement;
    expect(root.getAttribute('data-density')).toBe('compact');
    expect(root.getAttribute('data-font-size')).toBe('small');
    expect(root.hasAttribute('data-reduced-motion')).toBe(true);
    expect(window.localStorage.getItem(SCHEME_STORAGE_KEY)).toBe('dark');
    expect(seen).toEqual(['dark']);

    applyAppearancePreferences({});
    expect(root.getAttribute('data-density')).toBe('comfortable');
    expect(root.getAttribute('data-font-size')).toBe('medium');
    expect(root.hasAttribute('data-reduced-motion')).toBe(false);
  });
});
