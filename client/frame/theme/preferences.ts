import { announceScheme, isColorScheme } from './scheme';

export type FontSizePreference = 'small' | 'medium' | 'large';

/** The appearance part of the user's preferences record. */
export type AppearancePreferences = {
  compactMode?: boolean;
  fontSize?: FontSizePreference | string;
  reduceMotion?: boolean;
  appearance?: string;
};

function fontSizeOf(value: AppearancePreferences['fontSize']): FontSizePreference {
  return value === 'small' || value === 'large' ? value : 'medium';
}

/** Puts density, text size, motion and colour scheme onto the document; the CSS reads the attributes. */
export function applyAppearancePreferences(
  preferences: AppearancePreferences,
  root: HTMLElement = document.documentElement,
): void {
  root.setAttribute('data-density', preferences.compactMode ? 'compact' : 'comfortable');
  root.setAttribute('data-font-size', fontSizeOf(preferences.fontSize));
  if (preferences.reduceMotion) root.setAttribute('data-reduced-motion', '');
  else root.removeAttribute('data-reduced-motion');
  if (isColorScheme(preferences.appearance)) announceScheme(preferences.appearance);
}
