import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerAuditSlice } from './audit/store';
import { auditEventSearch, roleSearch } from './search';

// The audit log has no sidebar entry of its own: it is reached from Settings, whose entry counts it as active.
export const adminManifest: FeatureManifest = {
  id: 'admin',
  routes: [
    { path: 'audit', screen: lazy(() => import('./audit/AuditLogScreen').then((m) => ({ default: m.AuditLogScreen }))) },
    { path: 'audit/:eventId', screen: lazy(() => import('./audit/AuditEventScreen').then((m) => ({ default: m.AuditEventScreen }))) },
  ],
  registerSlice: registerAuditSlice,
  resetFields: ['auditEvents', 'visibleAuditEvents', 'auditState', 'selectedAuditEventId'],
  search: [roleSearch, auditEventSearch],
};
