import type { ComponentType, LazyExoticComponent, SVGProps } from 'react';
import type { SearchRecord } from '../core/store/services';
import type { AppState } from '../core/store/types';
import type { SettingsSectionContribution } from './settingsSections';

/** A screen under /app; lazy so a feature's code is fetched when it is first opened. */
export type FeatureRoute = {
  /** Path below /app, such as 'tickets' or 'tickets/:ticketId'. */
  path: string;
  screen: LazyExoticComponent<ComponentType> | ComponentType;
};

/** The part of the session that navigation predicates look at. */
export type NavSession = { user: { isSuperuser?: boolean } };

/** A line icon such as lucide-react's. */
export type NavIcon = ComponentType<SVGProps<SVGSVGElement> & { size?: number | string }>;

/** One sidebar and command-palette entry. */
export type NavItem = {
  id: string;
  label: string;
  route: string;
  icon: NavIcon;
  group?: string;
  /** Display text such as 'Ctrl+3'; the frame binds the key after the last '+'. */
  shortcut?: string;
  permission?: string;
  visible?: (session: NavSession) => boolean;
  /** Paths under which the entry also counts as active, besides its own route. */
  aliases?: readonly string[];
};

/** A navigation entry with its place in the sidebar: entries are shown by ascending position. */
export type NavEntry = NavItem & { position: number };

/**
 * A feature's part of global search: the records of one type it offers from the store.
 * The frame's search engine gathers every feature's records and matches them.
 */
export type SearchProvider = {
  /** The records' `type`, such as 'Customer'; the index orders providers by type. */
  type: string;
  records(state: AppState): SearchRecord[];
};

/** What the shell hands the platform console: the console navigation table of the app's configuration. */
export type ConsoleScreenProps = { navigation: readonly NavItem[] };

/**
 * The platform console under /platform-admin. The shell owns the address and the superuser guard
 * and renders this screen for every path below it; the screen routes its own sections.
 */
export type ConsoleContribution = {
  screen: LazyExoticComponent<ComponentType<ConsoleScreenProps>> | ComponentType<ConsoleScreenProps>;
};

/**
 * What a feature tells the app about itself. The app derives its route table, its sidebar,
 * the per-workspace reset and the offline cache's entity types from the list of manifests;
 * a feature is added by its folder and one line in that list.
 */
export type FeatureManifest = {
  id: string;
  routes?: readonly FeatureRoute[];
  navigation?: readonly NavEntry[];
  /** Adds the feature's slice to the store (called once, before the first render). */
  registerSlice?: () => void;
  /** Slice fields given back their initial value when the workspace changes. */
  resetFields?: readonly string[];
  /** Entity types the feature keeps in the offline read cache. */
  cacheEntities?: readonly string[];
  /** One provider per record type the feature's lists hold. */
  search?: readonly SearchProvider[];
  /** Content for sections of the settings screen that this feature owns. */
  settingsSections?: readonly SettingsSectionContribution[];
  /** Supplied by one feature at most: the platform console (see ConsoleContribution). */
  console?: ConsoleContribution;
};
