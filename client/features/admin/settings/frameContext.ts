import { createContext, useContext } from 'react';

/** What the frame offers its sections: guarded navigation and the unsaved-changes report. */
export type SettingsFrame = { navigate(to: string): void; reportDirty(dirty: boolean): void };

export const SettingsFrameContext = createContext<SettingsFrame>({ navigate: () => undefined, reportDirty: () => undefined });

export function useSettingsFrame(): SettingsFrame {
  return useContext(SettingsFrameContext);
}
