import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';

export const channelsManifest: FeatureManifest = {
  id: 'channels',
  routes: [{ path: 'settings/integrations', screen: lazy(() => import('./screens/IntegrationsPage').then((m) => ({ default: m.IntegrationsPage }))) }],
  settingsSections: [{ id: 'integrations', screen: lazy(() => import('./screens/IntegrationsSection').then((m) => ({ default: m.IntegrationsSection }))) }],
};
