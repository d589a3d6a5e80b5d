import { CheckCircle2, Circle, Plus, RefreshCw, RotateCcw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../ui/FilterControls';
import { PageHeader, PageLayout, PageToolbar } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { StatusBadge } from '../../../ui/StatusBadge';
import { presentError } from '../../../ui/errorPresentation';
import { absoluteText, parseTime } from '../../../ui/relativeTime';
import { PermissionState, type EmptyReason } from '../../../ui/states';
import { useListController } from '../../../ui/useListController';
import { taskService, type TaskService } from '../api';
import { NewTaskForm } from '../components/NewTaskForm';
import '../components/tasks.css';
import {
  DUE_FILTERS,
  TASK_PRIORITIES,
  TASK_STATUSES,
  canComplete,
  canReopen,
  isPastDue,
  priorityTone,
  visibleTasks,
  type Task,
} from '../model';

const EMPTY_COPY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No tasks yet', description: 'Create your first task to track follow-ups and assignments.' },
  no_search_match: { title: 'No search results', description: 'No tasks matched your search.' },
  no_filter_match: { title: 'No matches', description: 'No tasks match the active filters.' },
};

type LoadState = 'idle' | 'loading' | 'error';

function DueCell({ task }: { task: Task }) {
  const due = parseTime(task.due_at);
  if (!due) return <span>N/A</span>;
  return (
    <span className="task-due">
      {absoluteText(due)}
      {isPastDue(task) ? <span className="task-overdue"> (overdue)</span> : null}
    </span>
  );
}

const columns: DataTableColumn<Task>[] = [
  {
    id: 'done',
    header: () => <span className="sr-only">Done</span>,
    width: 40,
    cell: (t) =>
      t.status === 'completed' ? (
        <CheckCircle2 className="task-check is-done" size={18} role="img" aria-label="Completed" />
      ) : (
        <Circle className="task-check" size={18} role="img" aria-label="Open" />
      ),
  },
  {
    id: 'title',
    header: 'Title',
    cell: (t) => (
      <div className={`task-title-cell${t.status === 'completed' ? ' is-done' : ''}`}>
        <span className="task-title">{t.title}</span>
        {t.description ? <span className="task-description">{t.description}</span> : null}
      </div>
    ),
  },
  { id: 'status', header: 'Status', width: 130, cell: (t) => <StatusBadge status={t.status} /> },
  { id: 'priority', header: 'Priority', width: 100, cell: (t) => <StatusBadge status={priorityTone(t.priority)} label={t.priority} /> },
  { id: 'due', header: 'Due', width: 220, cell: (t) => <DueCell task={t} /> },
  { id: 'created', header: 'Created', width: 130, cell: (t) => <RelativeTime value={t.created_at} /> },
];

function useTasks(service: TaskService, enabled: boolean) {
  const [tasks, setTasks] = useState<Task[]>([]);
  const [state, setState] = useState<LoadState>(enabled ? 'loading' : 'idle');
  const [failure, setFailure] = useState<string>();
  const [requested, setRequested] = useState({ service, enabled });
  if (requested.service !== service || requested.enabled !== enabled) {
    setRequested({ service, enabled });
    if (enabled) setState('loading');
  }
  const fetchTasks = useCallback(
    () =>
      service.list().then(
        (page) => {
          setTasks(page.items);
          setState('idle');
        },
        (error: unknown) => {
          setFailure(presentError(error).message);
          setState('error');
        },
      ),
    [service],
  );
  const load = useCallback(async () => {
    setState('loading');
    await fetchTasks();
  }, [fetchTasks]);
  useEffect(() => {
    if (enabled) void fetchTasks();
  }, [enabled, fetchTasks]);
  const replace = (task: Task) => setTasks((all) => all.map((t) => (t.id === task.id ? task : t)));
  const prepend = (task: Task) => setTasks((all) => [task, ...all.filter((t) => t.id !== task.id)]);
  return { tasks, state, failure, load, replace, prepend };
}

/** `/app/tasks` */
export function TaskListScreen({ service = taskService }: { service?: TaskService }) {
  const permissions = usePermissions();
  const canRead = permissions.can('tasks.read');
  const list = useListController({ defaultPageSize: 20 });
  const { tasks, state, failure, load, replace, prepend } = useTasks(service, canRead);
  const [formOpen, setFormOpen] = useState(false);

  const { search } = list;
  const { status = '', priority = '', due = '' } = list.filters;
  const query = useMemo(() => ({ search, status, priority, due }), [search, status, priority, due]);
  const visible = useMemo(() => visibleTasks(tasks, query), [tasks, query]);
  const page = visible.slice(list.pageIndex * list.pageSize, (list.pageIndex + 1) * list.pageSize);

  const createButton = permissions.can('tasks.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setFormOpen(true)}>
      <Plus size={15} aria-hidden="true" />
      Create task
    </button>
  ) : null;
  const header = { title: 'Tasks', description: 'Track follow-ups, assignments, and deadlines.' };

  if (!canRead) {
    return (
      <PageLayout variant="table">
        <PageHeader {...header} />
        <PermissionState permission="tasks.read" />
      </PageLayout>
    );
  }

  const filtered = query.status !== '' || query.priority !== '' || query.due !== '';
  const reason: EmptyReason = query.search ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const clearButton = <ClearFiltersButton onClear={list.clearFilters} aria-label="Clear filters" />;
  // Failures leave the row as it was.
  const act = (run: (id: string) => Promise<Task>) => (task: Task) => void run(task.id).then(replace, () => undefined);
  const rowActions: RowAction<Task>[] = permissions.can('tasks.complete')
    ? [
        { label: 'Complete', icon: CheckCircle2, disabled: (t) => !canComplete(t), onAction: act(service.complete) },
        { label: 'Reopen', icon: RotateCcw, disabled: (t) => !canReopen(t), onAction: act(service.reopen) },
      ]
    : [];

  return (
    <PageLayout variant="table">
      <PageHeader
        {...header}
        actions={
          <>
            <button type="button" className="btn btn-secondary" onClick={() => void load()}>
              <RefreshCw size={15} aria-hidden="true" />
              Refresh
            </button>
            {createButton}
          </>
        }
      />
      {formOpen ? (
        <NewTaskForm
          service={service}
          onCancel={() => setFormOpen(false)}
          onCreated={(task) => {
            prepend(task);
            setFormOpen(false);
          }}
        />
      ) : null}
      <PageToolbar>
        <div className="task-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search tasks…" aria-label="Search tasks" />
        </div>
        <FilterBar>
          <FilterSelect label="Status" value={query.status} options={TASK_STATUSES} onChange={(v) => list.setFilter('status', v)} />
          <FilterSelect label="Priority" value={query.priority} options={TASK_PRIORITIES} onChange={(v) => list.setFilter('priority', v)} />
          <FilterSelect label="Due" value={query.due} options={DUE_FILTERS} onChange={(v) => list.setFilter('due', v)} />
          {filtered || query.search ? clearButton : null}
        </FilterBar>
        <span className="task-count" aria-live="polite">
          {state === 'loading' ? 'Loading…' : `${visible.length} ${visible.length === 1 ? 'task' : 'tasks'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Tasks table"
        rows={page}
        columns={columns}
        rowId="id"
        totalRows={visible.length}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={state === 'loading'}
        error={state === 'error' ? { message: failure ?? 'An unexpected error occurred.' } : null}
        onRetry={() => void load()}
        onPageChange={list.setPage}
        onPageSizeChange={list.setPageSize}
        rowActions={rowActions}
        emptyReason={reason}
        emptyTitle={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].title}
        emptyDescription={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].description}
        emptyAction={reason === 'no_records' ? createButton : clearButton}
      />
    </PageLayout>
  );
}
