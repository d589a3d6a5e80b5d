import { ArrowUpRight } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../../core/store/appStore';
import type { AuditEvent } from '../../../core/store/auditTrail';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { SearchField } from '../../../ui/SearchField';
import { ErrorState, PermissionState } from '../../../ui/states';
import { AUDIT_ENTITY_TYPES, AUDIT_SEVERITIES, entityText, hasActiveAuditFilters } from './model';
import { SeverityBadge } from './severity';
import { registerAuditSlice } from './store';
import { auditTime } from './time';
import './audit.css';

registerAuditSlice();

const columns: DataTableColumn<AuditEvent>[] = [
  { id: 'time', header: 'Time', width: 150, cell: (e) => <span className="audit-nowrap">{auditTime(e.createdAt)}</span> },
  { id: 'actor', header: 'Actor', width: 160, cell: (e) => <span className="audit-clip is-actor" title={e.actorDisplayName}>{e.actorDisplayName}</span> },
  { id: 'action', header: 'Action', width: 200, cell: (e) => <code className="audit-code audit-clip is-action" title={e.action}>{e.action}</code> },
  { id: 'entity', header: 'Entity', width: 200, cell: (e) => <span className="audit-clip is-entity" title={entityText(e)}>{entityText(e)}</span> },
  { id: 'summary', header: 'Summary', cell: (e) => <span className="audit-clip audit-summary" title={e.summary}>{e.summary}</span> },
  { id: 'severity', header: 'Severity', width: 100, cell: (e) => <SeverityBadge severity={e.severity} /> },
  {
    id: 'open',
    header: () => <span className="sr-only">Open</span>,
    width: 52,
    cell: (e) => (
      <Link className="icon-btn" to={`/app/audit/${encodeURIComponent(e.id)}`} aria-label={`Open audit event ${e.id}`}>
        <ArrowUpRight size={15} aria-hidden="true" />
      </Link>
    ),
  },
];

/** A text box that reports its value once typing pauses, like the shared search field. */
function ActorField({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [given, setGiven] = useState(value);
  if (value !== given) {
    setGiven(value);
    setText(value);
  }
  useEffect(() => () => clearTimeout(timer.current), []);
  const handleType = (next: string) => {
    setText(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => onChange(next), 300);
  };
  return (
    <label className="audit-field">
      <span className="filter-select-label">Actor</span>
      <input className="input audit-input" placeholder="Search actor…" aria-label="Filter by actor" value={text} onChange={(e) => handleType(e.target.value)} />
    </label>
  );
}

function DateField({ label, value, onChange }: { label: string; value: string; onChange: (date: string) => void }) {
  return (
    <label className="audit-field">
      <span className="filter-select-label">{label}</span>
      <input type="date" className="input audit-input" value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

/** `/app/audit` */
export function AuditLogScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('audit.view');
  const s = useAppStore(
    useShallow((st) => ({
      events: st.visibleAuditEvents,
      state: st.auditState,
      filters: st.auditFilters,
      load: st.loadAuditEvents,
      setSearch: st.setAuditSearch,
      setActor: st.setAuditActorFilter,
      setEntity: st.setAuditEntityFilter,
      setSeverity: st.setAuditSeverityFilter,
      setFrom: st.setAuditDateFrom,
      setTo: st.setAuditDateTo,
      clear: st.clearAuditFilters,
    })),
  );
  const { load } = s;

  useEffect(() => {
    if (canView) void load();
  }, [canView, load]);

  const count = s.events.length;
  const pageSize = useMemo(() => Math.max(count, 1), [count]);

  if (!canView) {
    return (
      <PageLayout variant="table">
        <PermissionState permission="audit.view" />
      </PageLayout>
    );
  }

  const f = s.filters;
  const actorText = f.actorId === 'all' ? '' : f.actorId;
  return (
    <PageLayout variant="table">
      <PageHeader title="Audit log" description="Read-only record of significant actions. Events are immutable and append-only." />
      <PageToolbar>
        <div className="audit-search">
          <SearchField
            value={f.search}
            onChange={(t) => void s.setSearch(t)}
            placeholder="Search events…"
            aria-label="Search audit log"
          />
        </div>
        <FilterBar>
          <FilterSelect
            label="Severity"
            value={f.severity === 'all' ? '' : f.severity}
            options={AUDIT_SEVERITIES}
            onChange={(v) => void s.setSeverity(v || 'all')}
          />
          <FilterSelect
            label="Entity"
            value={f.entityType === 'all' ? '' : f.entityType}
            options={AUDIT_ENTITY_TYPES}
            onChange={(v) => void s.setEntity(v || 'all')}
          />
          <ActorField value={actorText} onChange={(t) => void s.setActor(t.trim() || 'all')} />
          <DateField label="From" value={f.dateFrom} onChange={(d) => void s.setFrom(d)} />
          <DateField label="To" value={f.dateTo} onChange={(d) => void s.setTo(d)} />
          {hasActiveAuditFilters(f) ? <ClearFiltersButton onClear={() => void s.clear()} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="audit-count" aria-live="polite">
          {count} {count === 1 ? 'event' : 'events'}
        </span>
      </PageToolbar>
      {s.state === 'error' ? (
        <ErrorState
          title="Failed to load audit events"
          action={
            <button type="button" className="btn btn-secondary" onClick={() => void load()}>
              Try again
            </button>
          }
        />
      ) : (
        <DataTable
          caption="Audit events"
          rows={s.events}
          columns={columns}
          rowId="id"
          totalRows={count}
          pageIndex={0}
          pageSize={pageSize}
          loading={s.state === 'loading'}
          onPageChange={() => undefined}
          onPageSizeChange={() => undefined}
          emptyReason={f.search.trim() ? 'no_search_match' : 'no_filter_match'}
          emptyTitle="No audit events match the current filters"
          emptyDescription="Audit records are read-only and cannot be edited or deleted from this UI."
        />
      )}
    </PageLayout>
  );
}
