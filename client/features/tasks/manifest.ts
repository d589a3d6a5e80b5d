import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';

/** Tasks keep their data in the screen's own state: no slice, nothing cached. */
export const tasksManifest: FeatureManifest = {
  id: 'tasks',
  routes: [{ path: 'tasks', screen: lazy(() => import('./screens/TaskListScreen').then((m) => ({ default: m.TaskListScreen }))) }],
};
