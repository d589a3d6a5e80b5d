import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';

/** The platform operations console (its routes live below /platform-admin, not /app). */
export const platformManifest: FeatureManifest = {
  id: 'platform',
  console: { screen: lazy(() => import('./screens/PlatformConsole')) },
};
