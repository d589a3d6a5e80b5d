import { useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterSelect } from '../../../ui/FilterControls';
import { SearchField } from '../../../ui/SearchField';
import { RefreshButton, SectionHead } from '../components/ConsoleBits';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';
import { AuditDrawer } from './AuditDrawer';
import type { PlatformAuditEvent } from './opsModel';
import { opsService } from './opsApi';
import { dateAndTime } from './opsRules';

const ACTIONS = [
  { value: 'platform.workspace.updated', label: 'Workspace updated' },
  { value: 'platform.user.updated', label: 'User updated' },
];
const TARGETS = [
  { value: 'organization', label: 'Organization' },
  { value: 'user', label: 'User' },
];

type AuditFilters = { action: string; targetType: string; actorId: string; dateFrom: string; dateTo: string };
const NO_FILTERS: AuditFilters = { action: '', targetType: '', actorId: '', dateFrom: '', dateTo: '' };

const columns: readonly DataTableColumn<PlatformAuditEvent>[] = [
  { id: 'when', header: 'When', cell: (e) => dateAndTime(e.createdAt) },
  {
    id: 'action',
    header: 'Action',
    cell: (e) => (
      <div className="platform-cell-stack">
        <strong>{e.action}</strong>
        <span>{e.entityLabel}</span>
      </div>
    ),
  },
  { id: 'workspace', header: 'Workspace', cell: (e) => e.workspaceSlug || 'Global' },
  { id: 'operator', header: 'Operator', cell: (e) => e.actorDisplayName },
  { id: 'reason', header: 'Reason', cell: (e) => e.reason },
];

export function auditFiltersSet(f: AuditFilters): boolean {
  return Boolean(f.action || f.targetType || f.actorId.trim() || f.dateFrom || f.dateTo);
}

export function PlatformAuditSection() {
  const list = useListState();
  const [filters, setFilters] = useState<AuditFilters>(NO_FILTERS);
  const [open, setOpen] = useState<PlatformAuditEvent>();
  const change = (patch: Partial<AuditFilters>) => {
    setFilters((f) => ({ ...f, ...patch }));
    list.setPageIndex(0);
  };
  const { data, error, loading } = useLoad(`${list.key}|${JSON.stringify(filters)}`, () =>
    opsService.listAudit({
      ...list.params,
      actor_id: filters.actorId.trim(),
      action: filters.action,
      target_type: filters.targetType,
      date_from: filters.dateFrom,
      date_to: filters.dateTo,
    }),
  );
  const anyFilter = auditFiltersSet(filters);
  const rowActions: RowAction<PlatformAuditEvent>[] = [{ label: 'View details', onAction: (e) => setOpen(e) }];
  return (
    <div className="platform-section">
      <SectionHead
        title="Platform audit"
        description="Immutable, reason-backed history of every privileged platform control change."
        actions={<RefreshButton loading={loading} onRefresh={list.reload} />}
      />
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search action, operator, target, or reason..." aria-label="Search action, operator, target, or reason" />
        <FilterSelect label="Action" value={filters.action} options={ACTIONS} onChange={(action) => change({ action })} />
        <FilterSelect label="Target type" value={filters.targetType} options={TARGETS} onChange={(targetType) => change({ targetType })} />
        <label className="platform-field">
          <span>Actor ID</span>
          <input className="input" value={filters.actorId} placeholder="Actor user ID..." aria-label="Filter by actor user ID" onChange={(e) => change({ actorId: e.target.value })} />
        </label>
        <label className="platform-field">
          <span>From</span>
          <input className="input" type="date" value={filters.dateFrom} onChange={(e) => change({ dateFrom: e.target.value })} />
        </label>
        <label className="platform-field">
          <span>To</span>
          <input className="input" type="date" value={filters.dateTo} onChange={(e) => change({ dateTo: e.target.value })} />
        </label>
        {anyFilter ? <ClearFiltersButton onClear={() => change(NO_FILTERS)} aria-label="Clear filters" /> : null}
      </div>
      <DataTable
        rows={data?.items ?? []}
        columns={columns}
        totalRows={data?.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        rowActions={rowActions}
        caption="Quorvia platform administration audit events"
        emptyReason={list.search.trim() || anyFilter ? 'no_search_match' : 'no_records'}
        emptyTitle="No platform actions recorded"
        emptyDescription="Privileged changes will appear here with their operator and reason."
      />
      <AuditDrawer event={open} onClose={() => setOpen(undefined)} />
    </div>
  );
}
