import type { AuditEvent, AuditSeverity } from '../../../core/store/auditTrail';

export type AuditFilters = {
  search: string;
  actorId: string;
  entityType: string;
  severity: string;
  dateFrom: string;
  dateTo: string;
};

export const DEFAULT_AUDIT_FILTERS: AuditFilters = {
  search: '',
  actorId: 'all',
  entityType: 'all',
  severity: 'all',
  dateFrom: '',
  dateTo: '',
};

export const AUDIT_ENTITY_TYPES: readonly { value: string; label: string }[] = [
  { value: 'team_member', label: 'Team Member' },
  { value: 'role', label: 'Role' },
  { value: 'invitation', label: 'Invitation' },
  { value: 'organization_settings', label: 'Org Settings' },
  { value: 'workflow_settings', label: 'Workflow Settings' },
  { value: 'user_preferences', label: 'User Preferences' },
  { value: 'customer', label: 'Customer' },
  { value: 'order', label: 'Order' },
  { value: 'product', label: 'Product' },
  { value: 'catalogue', label: 'Catalogue' },
  { value: 'broadcast', label: 'Broadcast' },
  { value: 'ticket', label: 'Ticket' },
  { value: 'template', label: 'Template' },
  { value: 'segment', label: 'Segment' },
];

export const AUDIT_SEVERITIES: readonly { value: AuditSeverity; label: string }[] = [
  { value: 'info', label: 'Info' },
  { value: 'warning', label: 'Warning' },
  { value: 'critical', label: 'Critical' },
];

/** An event passes when every set filter holds; the server's order is kept by the caller. */
export function passesAuditFilters(event: AuditEvent, filters: AuditFilters): boolean {
  const search = filters.search.trim().toLowerCase();
  if (search !== '') {
    const haystack = [event.actorDisplayName, event.action, event.entityLabel, event.summary].join(' ').toLowerCase();
    if (!haystack.includes(search)) return false;
  }
  if (filters.actorId !== 'all' && event.actorId !== filters.actorId) return false;
  if (filters.entityType !== 'all' && event.entityType !== filters.entityType) return false;
  if (filters.severity !== 'all' && event.severity !== filters.severity) return false;
  if (filters.dateFrom !== '' && isLater(filters.dateFrom, event.createdAt)) return false;
  if (filters.dateTo !== '' && isLater(event.createdAt, `${filters.dateTo}T23:59:59.999Z`)) return false;
  return true;
}

/**
 * Compared as instants when both read as times: as plain text "…T23:59:59Z" would sort after
 * "…T23:59:59.999Z" and drop the last second of the chosen day. Unreadable times compare as text.
 */
function isLater(a: string, b: string): boolean {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  if (Number.isNaN(ta) || Number.isNaN(tb)) return a > b;
  return ta > tb;
}

export function hasActiveAuditFilters(filters: AuditFilters): boolean {
  return (
    filters.search !== '' ||
    filters.actorId !== 'all' ||
    filters.entityType !== 'all' ||
    filters.severity !== 'all' ||
    filters.dateFrom !== '' ||
    filters.dateTo !== ''
  );
}

/** "team_member" → "Team member". */
export function entityTypeText(entityType: string): string {
  const spaced = entityType.replaceAll('_', ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function entityText(event: AuditEvent): string {
  const type = entityTypeText(event.entityType);
  return event.entityLabel ? `${type}, ${event.entityLabel}` : type;
}
