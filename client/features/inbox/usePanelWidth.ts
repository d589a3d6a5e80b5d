import { useCallback, useState } from 'react';
import { clampWidth, readWidth, type PanelWidth } from './rules';

function stored(panel: PanelWidth): string | null {
  try {
    return globalThis.localStorage?.getItem(panel.key) ?? null;
  } catch {
    return null;
  }
}

/** A panel width kept in local storage: read once, clamped, written when a change is committed. */
export function usePanelWidth(panel: PanelWidth) {
  const [width, setWidth] = useState(() => readWidth(panel, stored(panel)));
  const show = useCallback((value: number) => setWidth(clampWidth(panel, value)), [panel]);
  const commit = useCallback(
    (value: number) => {
      const next = clampWidth(panel, value);
      setWidth(next);
      try {
        globalThis.localStorage?.setItem(panel.key, String(next));
      } catch {
        // Storage may be full or refused; the width still applies for this session.
      }
    },
    [panel],
  );
  return { width, show, commit };
}
