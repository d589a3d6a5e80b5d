import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { TaskListScreen } from './TaskListScreen';

const wireTask = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  title: `Task ${id}`,
  description: null,
  status: 'open',
  priority: 'normal',
  due_at: null,
  created_at: '2026-03-01T08:00:00Z',
  ...over,
});

const screens = { '/app/tasks': <TaskListScreen /> };
const ALL = ['tasks.read', 'tasks.create', 'tasks.complete'] as const;

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function openMenuOf(title: string) {
  const row = (await screen.findByText(title)).closest('tr')!;
  await userEvent.click(within(row).getByRole('button', { name: 'Row actions' }));
  return row;
}

describe('tasks screen', () => {
  it('opens /app/tasks?status=open with only open tasks and the filter preset', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/tasks': () => json({ items: [wireTask('a', { title: '<b>Open one</b>' }), wireTask('b', { status: 'completed', title: 'Done one' })], total: 2 }),
    });
    renderAt('/app/tasks?status=open', screens);
    expect(await screen.findByText('<b>Open one</b>')).toBeInTheDocument();
    expect(screen.queryByText('Done one')).toBeNull();
    expect(screen.getByText('1 task')).toBeInTheDocument();
    expect(fake.calls.map((c) => c.path)).toEqual(['/api/v1/tasks']);
    expect(within(screen.getByRole('group', { name: 'Table filters' })).getAllByRole('combobox')[0]).toHaveTextContent('Open');
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    expect(await screen.findByText('Done one')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Completed' })).toBeInTheDocument();
  });

  it('creates a task first in the list, completes it and reopens it', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/tasks': () => json({ items: [wireTask('a')] }),
      'POST /api/v1/tasks': (call) => json(wireTask('new', { title: (call.body as { title: string }).title, priority: 'high' }), 201),
      'POST /api/v1/tasks/new/complete': () => json(wireTask('new', { title: 'Call Amina', status: 'completed' })),
      'POST /api/v1/tasks/new/reopen': () => json(wireTask('new', { title: 'Call Amina', status: 'open' })),
    });
    renderAt('/app/tasks', screens);
    await screen.findByText('Task a');
    fireEvent.click(screen.getByRole('button', { name: /Create task/ }));
    const form = screen.getByRole('form', { name: 'New task' });
    expect(within(form).getByLabelText(/Title/)).toHaveFocus();
    fireEvent.change(within(form).getByLabelText(/Title/), { target: { value: ' Call Amina ' } });
    fireEvent.change(within(form).getByLabelText('Priority'), { target: { value: 'high' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Create task' }));
    await waitFor(() => expect(screen.queryByRole('form', { name: 'New task' })).toBeNull());
    expect(fake.calls.find((c) => c.method === 'POST')?.body).toEqual({ title: 'Call Amina', priority: 'high', due_at: null });
    expect(screen.getAllByRole('row')[1]).toHaveTextContent('Call Amina');

    await openMenuOf('Call Amina');
    expect((await screen.findByRole('menuitem', { name: /Reopen/ }))).toHaveAttribute('aria-disabled', 'true');
    await userEvent.click(await screen.findByRole('menuitem', { name: /Complete/ }));
    const row = (await screen.findByText('Call Amina')).closest('tr')!;
    await waitFor(() => expect(within(row).getByRole('img', { name: 'Completed' })).toBeInTheDocument());
    await openMenuOf('Call Amina');
    await userEvent.click(await screen.findByRole('menuitem', { name: /Reopen/ }));
    await waitFor(() => expect(within(screen.getByText('Call Amina').closest('tr')!).getByRole('img', { name: 'Open' })).toBeInTheDocument());
  });

  it('offers neither action on a cancelled task and leaves a row unchanged when completing fails', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/tasks': () => json({ items: [wireTask('c', { status: 'cancelled' }), wireTask('d')] }),
      'POST /api/v1/tasks/d/complete': () => json({ detail: 'nope' }, 500),
    });
    renderAt('/app/tasks', screens);
    await openMenuOf('Task c');
    expect((await screen.findByRole('menuitem', { name: /Complete/ }))).toHaveAttribute('aria-disabled', 'true');
    expect((await screen.findByRole('menuitem', { name: /Reopen/ }))).toHaveAttribute('aria-disabled', 'true');
    await userEvent.keyboard('{Escape}');
    await openMenuOf('Task d');
    await userEvent.click(await screen.findByRole('menuitem', { name: /Complete/ }));
    await waitFor(() => expect(fake.calls.some((c) => c.path === '/api/v1/tasks/d/complete')).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(within(screen.getByText('Task d').closest('tr')!).getByRole('img', { name: 'Open' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the refused load with its message, the title banner, and the permission state', async () => {
    signInWith([...ALL]);
    serveApi({ 'GET /api/v1/tasks': () => json({ detail: 'no' }, 403) });
    renderAt('/app/tasks', screens);
    expect(await screen.findByText('You do not have permission to perform this action.')).toBeInTheDocument();
    cleanup();
    signInWith(['tickets.view']);
    renderAt('/app/tasks', screens);
    expect(screen.getByText('You need the "tasks.read" permission to view this section.')).toBeInTheDocument();
  });

  it('returns to the first page when the search changes', async () => {
    signInWith([...ALL]);
    serveApi({ 'GET /api/v1/tasks': () => json({ items: Array.from({ length: 25 }, (_, i) => wireTask(`t${i}`)) }) });
    renderAt('/app/tasks?page=1', screens);
    expect(await screen.findByText('21–25 of 25')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search tasks' }), { target: { value: 'Task t1' } });
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent(/^\/app\/tasks\?q=Task\+t1$/));
    expect(await screen.findByText('1–11 of 11')).toBeInTheDocument();
  });
});
