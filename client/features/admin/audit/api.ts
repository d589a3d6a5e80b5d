import { api, type Transport } from '../../../core/api/transport';
import type { AuditChange, AuditEvent, AuditSeverity } from '../../../core/store/auditTrail';

type Wire = Record<string, unknown>;

const record = (value: unknown): Wire =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Wire) : {};
const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';

function severityOf(value: unknown): AuditSeverity {
  return value === 'critical' || value === 'warning' ? value : 'info';
}

function mapChange(wire: unknown): AuditChange {
  const w = record(wire);
  return { field: text(w.field), before: w.before, after: w.after };
}

export function mapAuditEvent(wire: unknown): AuditEvent {
  const w = record(wire);
  return {
    id: text(w.id),
    actorId: text(w.actor_id),
    actorDisplayName: text(w.actor_display_name),
    action: text(w.action),
    entityType: text(w.entity_type),
    entityId: text(w.entity_id),
    entityLabel: text(w.entity_label),
    summary: text(w.summary),
    changes: Array.isArray(w.changes) ? w.changes.map(mapChange) : [],
    metadata: record(w.metadata),
    severity: severityOf(w.severity),
    createdAt: text(w.created_at),
  };
}

export function createAuditService(transport: Transport = api) {
  return {
    async list(): Promise<AuditEvent[]> {
      const answer = await transport.get('/api/v1/audit');
      return Array.isArray(answer) ? answer.map(mapAuditEvent) : [];
    },
  };
}

export type AuditService = ReturnType<typeof createAuditService>;

export const auditService: AuditService = createAuditService();
