import type { SearchProvider } from '../../ui/manifest';
import { loadedRecords } from '../../ui/searchSources';

/** Only the newest 30 audit events are searchable. */
const AUDIT_SEARCH_LIMIT = 30;

export const roleSearch: SearchProvider = {
  type: 'Role',
  records: (state) =>
    state.roles.map((r) => ({
      id: r.id,
      type: 'Role',
      label: r.name,
      supportingText: `${r.type} · ${r.memberCount} members`,
      route: `/app/roles/${r.id}`,
      keywords: [r.name, r.type, r.description],
    })),
};

export const auditEventSearch: SearchProvider = {
  type: 'AuditEvent',
  records: (state) =>
    loadedRecords(state.visibleAuditEvents, state.auditEvents).slice(0, AUDIT_SEARCH_LIMIT).map((e) => ({
      id: e.id,
      type: 'AuditEvent',
      label: e.summary,
      supportingText: `${e.actorDisplayName} · ${e.action}`,
      route: `/app/audit/${e.id}`,
      keywords: [e.actorDisplayName, e.action, e.entityLabel, e.summary],
    })),
};
