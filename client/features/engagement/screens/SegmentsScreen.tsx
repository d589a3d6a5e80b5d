import * as Tooltip from '@radix-ui/react-tooltip';
import { Lock, Pencil, Plus, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { EmptyState } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { SegmentBuilder } from '../components/SegmentBuilder';
import '../components/engagement.css';
import { labelOf, RULE_FIELDS, RULE_OPERATORS, type Segment } from '../model';
import { registerEngagementSlice } from '../register';
import { ruleText, searchSegments } from '../rules';

registerEngagementSlice();

function RuleChips({ segment }: { segment: Segment }) {
  if (segment.rules.length === 0) return <span className="eng-chip tone-info">All customers</span>;
  return (
    <div className="eng-chips">
      {segment.rules.slice(0, 2).map((r) => (
        <span key={r.id} className="eng-chip" title={ruleText(r)}>
          {labelOf(RULE_FIELDS, r.field)} {labelOf(RULE_OPERATORS, r.operator).toLowerCase()}{' '}
          <span className="eng-clip" style={{ maxWidth: 80, display: 'inline-block', verticalAlign: 'bottom' }}>
            {r.value}
          </span>
        </span>
      ))}
      {segment.rules.length > 2 ? <span className="eng-chip">{`+${segment.rules.length - 2} more`}</span> : null}
    </div>
  );
}

/** `/app/segments` */
export function SegmentsScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('segments.view');
  const list = useListController({ defaultPageSize: 20 });
  const segments = useAppStore((s) => s.segments);
  const [state, setState] = useState<'idle' | 'loading' | 'error'>('loading');
  const [editing, setEditing] = useState<{ segment?: Segment }>();
  const [deleting, setDeleting] = useState<Segment>();
  const [busy, setBusy] = useState(false);

  const [wasViewable, setWasViewable] = useState(canView);
  if (wasViewable !== canView) {
    setWasViewable(canView);
    if (canView) setState('loading');
  }
  const fetchSegments = useCallback(
    () =>
      useAppStore
        .getState()
        .loadSegments()
        .then(
          () => setState('idle'),
          () => setState('error'),
        ),
    [],
  );
  const load = () => {
    setState('loading');
    void fetchSegments();
  };
  useEffect(() => {
    if (canView) void fetchSegments();
  }, [canView, fetchSegments]);

  const filtered = searchSegments(segments, list.search);
  const page = filtered.slice(list.pageIndex * list.pageSize, (list.pageIndex + 1) * list.pageSize);
  const columns: DataTableColumn<Segment>[] = [
    {
      id: 'name',
      header: 'Name',
      cell: (s) => (
        <div className="eng-name-text">
          <strong>{s.name}</strong>
          {s.description ? (
            <span className="eng-muted eng-clip" style={{ maxWidth: 320 }}>
              {s.description}
            </span>
          ) : null}
        </div>
      ),
    },
    { id: 'rules', header: 'Rules', cell: (s) => <RuleChips segment={s} /> },
    {
      id: 'estimate',
      header: 'Est. audience',
      width: 130,
      cell: (s) =>
        typeof s.estimatedCount === 'number' ? (
          <Tooltip.Root>
            <Tooltip.Trigger asChild>
              {/* Focusable so keyboard users can open the estimate's tooltip. */}
              {/* eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex */}
              <span tabIndex={0}>{s.estimatedCount.toLocaleString('en-KE')}</span>
            </Tooltip.Trigger>
            <Tooltip.Portal>
              <Tooltip.Content className="tooltip">{`Estimated ${s.estimatedCount} customers match this segment`}</Tooltip.Content>
            </Tooltip.Portal>
          </Tooltip.Root>
        ) : (
          'Unknown'
        ),
    },
    { id: 'updated', header: 'Updated', width: 120, cell: (s) => <RelativeTime value={s.updatedAt} /> },
    {
      id: 'actions',
      header: () => <span className="sr-only">Actions</span>,
      width: 90,
      cell: (s) => (
        <div className="eng-icon-actions">
          {permissions.can('segments.edit') ? (
            <button type="button" className="icon-btn" aria-label={`Edit ${s.name}`} title="Edit" onClick={() => setEditing({ segment: s })}>
              <Pencil size={15} aria-hidden="true" />
            </button>
          ) : null}
          {permissions.can('segments.delete') ? (
            <button type="button" className="icon-btn eng-error-text" aria-label={`Delete ${s.name}`} title="Delete" onClick={() => setDeleting(s)}>
              <Trash2 size={15} aria-hidden="true" />
            </button>
          ) : null}
        </div>
      ),
    },
  ];

  const newButton = permissions.can('segments.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setEditing({})}>
      <Plus size={15} aria-hidden="true" />
      New segment
    </button>
  ) : null;
  const header = (
    <PageHeader
      title="Segments"
      description="Dynamic customer audiences based on allow-listed rule definitions. Membership is evaluated server-side."
      actions={canView ? newButton : null}
    />
  );
  if (!canView) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view segments." />
      </PageLayout>
    );
  }

  const confirmDelete = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await useAppStore.getState().deleteSegment(deleting.id);
      setDeleting(undefined);
    } catch {
      // The dialog stays open; the list is unchanged.
    } finally {
      setBusy(false);
    }
  };

  return (
    <PageLayout variant="table">
      {header}
      <PageToolbar>
        <div className="eng-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search segments..." aria-label="Search segments" />
        </div>
      </PageToolbar>
      {state === 'idle' && segments.length === 0 && list.search === '' ? (
        <EmptyState
          icon={Plus}
          title="No segments yet"
          description="Create a dynamic audience definition. Membership is evaluated by the backend when saved."
          action={newButton}
        />
      ) : (
        <DataTable
          caption="Segments table"
          rows={page}
          columns={columns}
          rowId="id"
          totalRows={filtered.length}
          pageIndex={list.pageIndex}
          pageSize={list.pageSize}
          loading={state === 'loading'}
          error={state === 'error' ? { message: 'Segments could not be loaded.' } : null}
          onRetry={() => void load()}
          onPageChange={list.setPage}
          onPageSizeChange={() => undefined}
          emptyReason="no_search_match"
          emptyTitle="No segments found"
          emptyDescription="Adjust the search to review other audience definitions."
        />
      )}
      {editing ? <SegmentBuilder {...(editing.segment ? { segment: editing.segment } : {})} onClose={() => setEditing(undefined)} /> : null}
      <ConfirmDialog
        open={deleting !== undefined}
        title="Delete segment"
        description={`Delete “${deleting?.name ?? ''}”? This removes the segment definition only. Customer records are not deleted. Any broadcasts referencing this segment will be unaffected; their recipient lists were frozen at send time.`}
        confirmLabel={busy ? 'Deleting...' : 'Delete segment'}
        cancelLabel="Keep segment"
        destructive
        busy={busy}
        onCancel={() => setDeleting(undefined)}
        onConfirm={() => void confirmDelete()}
      />
    </PageLayout>
  );
}
