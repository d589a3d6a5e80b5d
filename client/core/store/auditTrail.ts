import type { GetState, SetState } from './types';

export type AuditSeverity = 'info' | 'warning' | 'critical';

export type AuditChange = { field: string; before: unknown; after: unknown };

export type AuditEvent = {
  id: string;
  actorId: string;
  actorDisplayName: string;
  action: string;
  entityType: string;
  entityId: string;
  entityLabel: string;
  summary: string;
  changes: AuditChange[];
  metadata: Record<string, unknown>;
  severity: AuditSeverity;
  createdAt: string;
};

export type AuditEventInput = {
  action: string;
  entityType: string;
  entityId: string;
  entityLabel: string;
  summary: string;
  changes?: AuditChange[];
  metadata?: Record<string, unknown>;
  severity?: AuditSeverity;
};

/** Held here so every domain can record what it changed without reaching into the audit screens. */
export type AuditTrailSlice = {
  auditEvents: AuditEvent[];
  appendAuditEvent(input: AuditEventInput): AuditEvent;
};

export function createAuditTrailSlice(counter: { appended: number }, now: () => Date = () => new Date()) {
  return (set: SetState, get: GetState): AuditTrailSlice => ({
    auditEvents: [],
    appendAuditEvent: (input) => {
      counter.appended += 1;
      const at = now();
      const user = get().session?.user;
      const event: AuditEvent = {
        id: `audit-${at.getTime()}-${counter.appended}`,
        actorId: user?.id ?? 'agent-admin',
        actorDisplayName: user?.name ?? 'Admin User',
        action: input.action,
        entityType: input.entityType,
        entityId: input.entityId,
        entityLabel: input.entityLabel,
        summary: input.summary,
        changes: input.changes ?? [],
        metadata: input.metadata ?? {},
        severity: input.severity ?? 'info',
        createdAt: at.toISOString(),
      };
      set((s) => ({ auditEvents: [event, ...s.auditEvents] }));
      return event;
    },
  });
}
