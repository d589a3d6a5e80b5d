import { asRecord, optionalText, text } from './wire';

export type TaskStatus = 'open' | 'in_progress' | 'blocked' | 'completed' | 'cancelled';
export type TaskPriority = 'low' | 'normal' | 'high' | 'urgent';
export type DueFilter = 'overdue' | 'today' | 'week' | 'none';

/** Tasks are used in their wire form. */
export type Task = {
  id: string;
  title: string;
  description?: string;
  status: string;
  priority: string;
  due_at?: string;
  created_at: string;
};

export const TASK_STATUSES: readonly { value: TaskStatus; label: string }[] = [
  { value: 'open', label: 'Open' },
  { value: 'in_progress', label: 'In progress' },
  { value: 'blocked', label: 'Blocked' },
  { value: 'completed', label: 'Completed' },
  { value: 'cancelled', label: 'Cancelled' },
];
export const TASK_PRIORITIES: readonly { value: TaskPriority; label: string }[] = [
  { value: 'low', label: 'Low' },
  { value: 'normal', label: 'Normal' },
  { value: 'high', label: 'High' },
  { value: 'urgent', label: 'Urgent' },
];
export const DUE_FILTERS: readonly { value: DueFilter; label: string }[] = [
  { value: 'overdue', label: 'Overdue' },
  { value: 'today', label: 'Due today' },
  { value: 'week', label: 'Due this week' },
  { value: 'none', label: 'No due date' },
];

export function readTask(wire: unknown): Task {
  const w = asRecord(wire);
  const task: Task = {
    id: text(w.id),
    title: text(w.title),
    status: text(w.status),
    priority: text(w.priority) || 'normal',
    created_at: text(w.created_at),
  };
  const description = optionalText(w.description);
  if (description) task.description = description;
  const due = optionalText(w.due_at);
  if (due) task.due_at = due;
  return task;
}

export function priorityTone(priority: string): string {
  if (priority === 'urgent') return 'overdue';
  if (priority === 'high') return 'pending';
  return 'neutral';
}

const DAY = 24 * 60 * 60 * 1000;

function localMidnight(now: Date): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

function dueTime(task: Task): number | undefined {
  if (!task.due_at) return undefined;
  const t = new Date(task.due_at).getTime();
  return Number.isFinite(t) ? t : undefined;
}

/** The "Due" cell's mark: the due time has passed and the task is not completed. */
export function isPastDue(task: Task, now: Date = new Date()): boolean {
  const due = dueTime(task);
  return due !== undefined && due < now.getTime() && task.status !== 'completed';
}

export type TaskQuery = { search: string; status: string; priority: string; due: string };

function matchesDue(task: Task, due: string, now: Date): boolean {
  if (due === '') return true;
  const t = dueTime(task);
  if (due === 'none') return task.due_at === undefined;
  if (t === undefined) return false;
  const today = localMidnight(now);
  if (due === 'overdue') return t < today && task.status !== 'completed';
  if (due === 'today') return t >= today && t < today + DAY;
  if (due === 'week') return t >= today && t <= today + 7 * DAY;
  return true;
}

/** The rows the screen shows, filtered locally. */
export function visibleTasks(tasks: readonly Task[], query: TaskQuery, now: Date = new Date()): Task[] {
  const needle = query.search.trim().toLowerCase();
  return tasks.filter(
    (t) =>
      (needle === '' || t.title.toLowerCase().includes(needle) || (t.description?.toLowerCase().includes(needle) ?? false)) &&
      (query.status === '' || t.status === query.status) &&
      (query.priority === '' || t.priority === query.priority) &&
      matchesDue(t, query.due, now),
  );
}

export const canComplete = (task: Task) => task.status !== 'completed' && task.status !== 'cancelled';
export const canReopen = (task: Task) => task.status === 'completed';

export type NewTaskValues = { title: string; description: string; priority: string; dueAt: string };

/**
 * The due date-time as the user typed it (local time, no zone) sent as an absolute time, so
 * the server and every other viewer read the same moment. Empty or unreadable: null.
 */
export function dueAtForServer(local: string): string | null {
  if (local.trim() === '') return null;
  const date = new Date(local);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}
