import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';

export const channelsManifest: FeatureManifest = {
  id: 'channels',
  settingsSections: [{ id: 'integrations', screen: lazy(() => import('./screens/IntegrationsSection').then((m) => ({ default: m.IntegrationsSection }))) }],
};
