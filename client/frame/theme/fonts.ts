/**
 * Loads the interface's text and code faces and settles when both are ready or have failed
 * (asking again costs nothing once they are loaded). The first screen waits for them: drawn
 * before, every text size would first be matched against the system's fonts and then drawn again.
 */
export function textFaceReady(): Promise<unknown> {
  const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
  if (!fonts) return Promise.resolve();
  return Promise.allSettled([fonts.load('1em Inter'), fonts.load("1em 'JetBrains Mono'")]);
}
