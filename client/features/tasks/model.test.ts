import { describe, expect, it } from 'vitest';
import { taskCreateBody } from './api';
import { canComplete, canReopen, dueAtForServer, isPastDue, priorityTone, readTask, visibleTasks, type Task } from './model';

// Local times, so the rules about "today" hold in any zone the tests run in.
const at = (day: number, hour: number) => new Date(2026, 2, day, hour, 0, 0).toISOString();
const now = new Date(2026, 2, 10, 10, 0, 0);

const task = (id: string, over: Partial<Task> = {}): Task => ({ id, title: `Task ${id}`, status: 'open', priority: 'normal', created_at: at(1, 8), ...over });

const tasks: Task[] = [
  task('nine-today', { due_at: at(10, 9) }),
  task('yesterday', { due_at: at(9, 17) }),
  task('done-yesterday', { due_at: at(9, 17), status: 'completed' }),
  task('in-six-days', { due_at: at(16, 12), description: 'Call the WHOLESALE buyer' }),
  task('in-nine-days', { due_at: at(19, 12), priority: 'urgent' }),
  task('no-due', { status: 'blocked' }),
];

const ids = (query: Partial<{ search: string; status: string; priority: string; due: string }>) =>
  visibleTasks(tasks, { search: '', status: '', priority: '', due: '', ...query }, now).map((t) => t.id);

describe('task rules', () => {
  it('filters by due time from local midnight', () => {
    expect(ids({ due: 'today' })).toEqual(['nine-today']);
    expect(ids({ due: 'overdue' })).toEqual(['yesterday']);
    expect(ids({ due: 'week' })).toEqual(['nine-today', 'in-six-days']);
    expect(ids({ due: 'none' })).toEqual(['no-due']);
  });

  it('marks 09:00 today as past at 10:00 though it is due today, not overdue', () => {
    const nine = tasks[0]!;
    expect(isPastDue(nine, now)).toBe(true);
    expect(isPastDue(tasks[2]!, now)).toBe(false);
    expect(isPastDue(tasks[5]!, now)).toBe(false);
  });

  it('searches title and description and combines filters', () => {
    expect(ids({ search: 'wholesale' })).toEqual(['in-six-days']);
    expect(ids({ search: 'TASK NO' })).toEqual(['no-due']);
    expect(ids({ status: 'completed' })).toEqual(['done-yesterday']);
    expect(ids({ priority: 'urgent', due: 'week' })).toEqual([]);
    expect(ids({})).toHaveLength(6);
  });

  it('offers complete and reopen by status, and tones priorities', () => {
    const by = (status: string) => [canComplete(task('x', { status })), canReopen(task('x', { status }))];
    expect(by('open')).toEqual([true, false]);
    expect(by('completed')).toEqual([false, true]);
    expect(by('cancelled')).toEqual([false, false]);
    expect(['low', 'normal', 'high', 'urgent'].map(priorityTone)).toEqual(['neutral', 'neutral', 'pending', 'overdue']);
  });

  it('reads the wire task and builds the create body', () => {
    expect(readTask({ id: 't', title: 'T', description: null, status: 'open', priority: 'high', due_at: null, created_at: 'c' })).toEqual({
      id: 't',
      title: 'T',
      status: 'open',
      priority: 'high',
      created_at: 'c',
    });
    expect(taskCreateBody({ title: ' Call ', description: '  ', priority: 'low', dueAt: '' })).toEqual({ title: 'Call', priority: 'low', due_at: null });
    expect(dueAtForServer('2026-03-10T14:30')).toBe(new Date(2026, 2, 10, 14, 30).toISOString());
    expect(dueAtForServer('garbage')).toBeNull();
  });
});
