import { BarChart3, LayoutDashboard } from 'lucide-react';
import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { ANALYTICS_RESET_FIELDS, registerAnalyticsSlice } from './analytics/store';

/** The dashboard keeps its data in the screen's own state; analytics has a store slice. Neither is cached. */
export const insightsManifest: FeatureManifest = {
  id: 'insights',
  routes: [
    { path: 'dashboard', screen: lazy(() => import('./dashboard/DashboardScreen').then((m) => ({ default: m.DashboardScreen }))) },
    { path: 'analytics', screen: lazy(() => import('./analytics/AnalyticsScreen').then((m) => ({ default: m.AnalyticsScreen }))) },
  ],
  navigation: [
    { id: 'dashboard', label: 'Dashboard', route: '/app/dashboard', icon: LayoutDashboard, group: 'Workspace', shortcut: 'Ctrl+1', permission: 'dashboard.view', position: 10 },
    { id: 'analytics', label: 'Analytics', route: '/app/analytics', icon: BarChart3, group: 'Intelligence', permission: 'analytics.view', position: 120 },
  ],
  registerSlice: () => registerAnalyticsSlice(),
  resetFields: ANALYTICS_RESET_FIELDS,
};
