import { readCache } from '../../core/offline/defaults';
import { useAppStore, type AppStore } from '../../core/store/appStore';
import type { FeatureManifest } from '../../ui/manifest';
import { provideSettingsSections } from '../../ui/settingsSections';
import { createSearchEngine } from '../search/searchEngine';

type Targets = {
  store: Pick<AppStore, 'registerWorkspaceFields' | 'configure'>;
  cache: { registerEntityTypes(types: readonly string[]): void };
};

/**
 * Joins every feature to the store and the offline cache before anything renders:
 * its slice, the fields the per-workspace reset clears, the entity types it caches and its
 * search providers.
 */
export function installFeatures(
  manifests: readonly FeatureManifest[],
  targets: Targets = { store: useAppStore, cache: readCache },
): void {
  for (const feature of manifests) {
    feature.registerSlice?.();
    targets.store.registerWorkspaceFields(feature.resetFields ?? []);
    targets.cache.registerEntityTypes(feature.cacheEntities ?? []);
    provideSettingsSections(feature.settingsSections ?? []);
  }
  targets.store.configure({ search: createSearchEngine(manifests) });
}
