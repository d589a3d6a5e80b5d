import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerEngagementSlice } from './register';
import { broadcastSearch, segmentSearch, templateSearch } from './search';

const screen = <K extends string>(load: () => Promise<Record<K, React.ComponentType>>, name: K) =>
  lazy(() => load().then((m) => ({ default: m[name] })));

export const engagementManifest: FeatureManifest = {
  id: 'engagement',
  routes: [
    { path: 'broadcasts', screen: screen(() => import('./screens/BroadcastListScreen'), 'BroadcastListScreen') },
    { path: 'broadcasts/new', screen: screen(() => import('./screens/BroadcastComposerScreen'), 'BroadcastComposerScreen') },
    { path: 'broadcasts/:broadcastId', screen: screen(() => import('./screens/BroadcastDetailScreen'), 'BroadcastDetailScreen') },
    { path: 'templates', screen: screen(() => import('./screens/TemplatesScreen'), 'TemplatesScreen') },
    { path: 'segments', screen: screen(() => import('./screens/SegmentsScreen'), 'SegmentsScreen') },
    { path: 'automations', screen: screen(() => import('./screens/AutomationsScreen'), 'AutomationsScreen') },
    { path: 'automations/:automationId', screen: screen(() => import('./screens/AutomationsScreen'), 'AutomationsScreen') },
  ],
  registerSlice: registerEngagementSlice,
  resetFields: ['broadcasts', 'visibleBroadcasts', 'broadcastState', 'templates', 'segments'],
  cacheEntities: ['broadcasts', 'templates', 'segments'],
  search: [broadcastSearch, templateSearch, segmentSearch],
};
