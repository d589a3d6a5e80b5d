import type { ComponentType, LazyExoticComponent } from 'react';

/** A screen under /app; lazy so a feature's code is fetched when it is first opened. */
export type FeatureRoute = {
  /** Path below /app, such as 'tickets' or 'tickets/:ticketId'. */
  path: string;
  screen: LazyExoticComponent<ComponentType> | ComponentType;
};

/**
 * What a feature tells the app about itself. The app derives its route table, the
 * per-workspace reset and the offline cache's entity types from the list of manifests;
 * a feature is added by its folder and one line in that list.
 */
export type FeatureManifest = {
  id: string;
  routes?: readonly FeatureRoute[];
  /** Adds the feature's slice to the store (called once, before the first render). */
  registerSlice?: () => void;
  /** Slice fields given back their initial value when the workspace changes. */
  resetFields?: readonly string[];
  /** Entity types the feature keeps in the offline read cache. */
  cacheEntities?: readonly string[];
};
