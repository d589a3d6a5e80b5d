import { Archive, ArchiveRestore, Copy, Lock, Pencil, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { DataTable, type DataTableColumn } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { Badge } from '../components/Badge';
import { EmptyState } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { TemplateEditor } from '../components/TemplateEditor';
import '../components/engagement.css';
import { labelOf, TEMPLATE_CATEGORIES, TEMPLATE_STATUSES, type MessageTemplate } from '../model';
import { registerEngagementSlice } from '../register';
import { filterTemplates } from '../rules';

registerEngagementSlice();

const CATEGORY_TONE: Record<string, string> = { marketing: 'warning', utility: 'info', authentication: 'error', service: 'success' };
const STATUS_TONE: Record<string, string> = { approved_mock: 'active', archived: 'neutral', draft: 'neutral' };

type Editing = { template?: MessageTemplate } | undefined;

/** `/app/templates` */
export function TemplatesScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('templates.view');
  const list = useListController({ defaultPageSize: 20 });
  const templates = useAppStore((s) => s.templates);
  const [state, setState] = useState<'idle' | 'loading' | 'error'>('loading');
  const [editing, setEditing] = useState<Editing>();

  const [wasViewable, setWasViewable] = useState(canView);
  if (wasViewable !== canView) {
    setWasViewable(canView);
    if (canView) setState('loading');
  }
  const fetchTemplates = useCallback(
    () =>
      useAppStore
        .getState()
        .loadTemplates()
        .then(
          () => setState('idle'),
          () => setState('error'),
        ),
    [],
  );
  const load = () => {
    setState('loading');
    void fetchTemplates();
  };
  useEffect(() => {
    if (canView) void fetchTemplates();
  }, [canView, fetchTemplates]);

  const f = { search: list.search, status: list.filters.status ?? '', category: list.filters.category ?? '', language: list.filters.language ?? '' };
  const filtered = filterTemplates(templates, f);
  const page = filtered.slice(list.pageIndex * list.pageSize, (list.pageIndex + 1) * list.pageSize);
  const languages = useMemo(() => [...new Set(templates.map((t) => t.language))].sort(), [templates]);
  const quiet = (work: () => Promise<unknown>) => void work().catch(() => undefined);

  const columns: DataTableColumn<MessageTemplate>[] = [
    {
      id: 'name',
      header: 'Name',
      cell: (t) => (
        <div className="eng-name-text">
          <strong>{t.name}</strong>
          <span className="eng-muted eng-clip" style={{ maxWidth: 360 }}>
            {t.body}
          </span>
        </div>
      ),
    },
    {
      id: 'category',
      header: 'Category',
      width: 130,
      cell: (t) => <span className={`eng-chip tone-${CATEGORY_TONE[t.category] ?? 'neutral'}`}>{labelOf(TEMPLATE_CATEGORIES, t.category)}</span>,
    },
    { id: 'language', header: 'Language', width: 100, cell: (t) => <span className="eng-chip">{t.language.toUpperCase()}</span> },
    {
      id: 'variables',
      header: 'Variables',
      width: 100,
      cell: (t) => (t.variables.length > 0 ? `${t.variables.length} var${t.variables.length === 1 ? '' : 's'}` : 'N/A'),
    },
    {
      id: 'status',
      header: 'Status',
      width: 110,
      cell: (t) => <Badge status={STATUS_TONE[t.status] ?? t.status} label={labelOf(TEMPLATE_STATUSES, t.status)} />,
    },
    { id: 'updated', header: 'Updated', width: 120, cell: (t) => <RelativeTime value={t.updatedAt} /> },
    {
      id: 'actions',
      header: () => <span className="sr-only">Actions</span>,
      width: 140,
      cell: (t) => {
        const st = useAppStore.getState();
        return (
          <div className="eng-icon-actions">
            {permissions.can('templates.edit') ? (
              <button type="button" className="icon-btn" aria-label={`Edit ${t.name}`} title="Edit" onClick={() => setEditing({ template: t })}>
                <Pencil size={15} aria-hidden="true" />
              </button>
            ) : null}
            {permissions.can('templates.create') ? (
              <button type="button" className="icon-btn" aria-label={`Duplicate ${t.name}`} title="Duplicate" onClick={() => quiet(() => st.duplicateTemplate(t.id))}>
                <Copy size={15} aria-hidden="true" />
              </button>
            ) : null}
            {permissions.can('templates.archive') && t.status !== 'archived' ? (
              <button type="button" className="icon-btn" aria-label={`Archive ${t.name}`} title="Archive" onClick={() => quiet(() => st.archiveTemplate(t.id))}>
                <Archive size={15} aria-hidden="true" />
              </button>
            ) : null}
            {permissions.can('templates.archive') && t.status === 'archived' ? (
              <button type="button" className="icon-btn" aria-label={`Restore ${t.name}`} title="Restore" onClick={() => quiet(() => st.restoreTemplate(t.id))}>
                <ArchiveRestore size={15} aria-hidden="true" />
              </button>
            ) : null}
          </div>
        );
      },
    },
  ];

  const newButton = permissions.can('templates.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setEditing({})}>
      <Plus size={15} aria-hidden="true" />
      New template
    </button>
  ) : null;
  const header = (
    <PageHeader
      title="Templates"
      description="Internal broadcast message templates. Provider-synced WhatsApp templates are managed from WhatsApp Settings."
      actions={canView ? newButton : null}
    />
  );
  if (!canView) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view templates." />
      </PageLayout>
    );
  }
  const anyFilter = f.search !== '' || f.status !== '' || f.category !== '' || f.language !== '';

  return (
    <PageLayout variant="table">
      {header}
      <PageToolbar>
        <div className="eng-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search templates..." aria-label="Search templates" />
        </div>
        <FilterBar>
          <FilterSelect label="Status" value={f.status} options={[...TEMPLATE_STATUSES]} onChange={(v) => list.setFilter('status', v)} />
          <FilterSelect label="Category" value={f.category} options={[...TEMPLATE_CATEGORIES]} onChange={(v) => list.setFilter('category', v)} />
          <FilterSelect
            label="Language"
            value={f.language}
            options={languages.map((l) => ({ value: l, label: l.toUpperCase() }))}
            onChange={(v) => list.setFilter('language', v)}
          />
          {anyFilter ? <ClearFiltersButton onClear={list.clearAll} aria-label="Clear filters" /> : null}
        </FilterBar>
      </PageToolbar>
      {state !== 'loading' && state !== 'error' && templates.length === 0 && !anyFilter ? (
        <EmptyState
          icon={Plus}
          title="No templates yet"
          description="Create an internal template before building a broadcast. No provider approval is implied."
          action={newButton}
        />
      ) : (
        <DataTable
          caption="Templates table"
          rows={page}
          columns={columns}
          rowId="id"
          totalRows={filtered.length}
          pageIndex={list.pageIndex}
          pageSize={list.pageSize}
          loading={state === 'loading'}
          error={state === 'error' ? { message: 'Templates could not be loaded.' } : null}
          onRetry={() => void load()}
          onPageChange={list.setPage}
          onPageSizeChange={() => undefined}
          emptyReason={list.search ? 'no_search_match' : 'no_filter_match'}
          emptyTitle="No templates found"
          emptyDescription="Adjust the search or filters to review other templates."
        />
      )}
      {editing ? <TemplateEditor {...(editing.template ? { template: editing.template } : {})} onClose={() => setEditing(undefined)} /> : null}
    </PageLayout>
  );
}
