import type { ComponentType, LazyExoticComponent } from 'react';

/**
 * A section of the settings screen built by a feature other than the one owning the
 * settings frame (the channels feature's Integrations section, for one). The frame keeps
 * the catalogue (labels, order, permissions); contributions only supply the content.
 */
export type SettingsSectionContribution = {
  /** Catalogue id of the section, such as 'integrations'. */
  id: string;
  screen: LazyExoticComponent<ComponentType> | ComponentType;
};

const contributions = new Map<string, SettingsSectionContribution['screen']>();

/** Called once at start-up with every feature's contributions. */
export function provideSettingsSections(list: readonly SettingsSectionContribution[]): void {
  for (const entry of list) contributions.set(entry.id, entry.screen);
}

/** The contributed content of a section, or undefined when no feature supplies it. */
export function settingsSectionScreen(id: string): SettingsSectionContribution['screen'] | undefined {
  return contributions.get(id);
}
