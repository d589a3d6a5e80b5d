import { api, type Transport } from '../../core/api/transport';
import { dueAtForServer, readTask, type NewTaskValues, type Task } from './model';
import { asList, asRecord } from './wire';

const path = (id: string) => `/api/v1/tasks/${encodeURIComponent(id)}`;

export function taskCreateBody(values: NewTaskValues): Record<string, unknown> {
  const body: Record<string, unknown> = { title: values.title.trim(), priority: values.priority, due_at: dueAtForServer(values.dueAt) };
  const description = values.description.trim();
  if (description !== '') body.description = description;
  return body;
}

export function createTaskService(transport: Transport = api) {
  return {
    async list(query = ''): Promise<{ items: Task[] }> {
      const w = asRecord(await transport.get(query ? `/api/v1/tasks?${query}` : '/api/v1/tasks'));
      return { items: asList(w.items).map(readTask) };
    },
    async create(values: NewTaskValues): Promise<Task> {
      return readTask(await transport.post('/api/v1/tasks', taskCreateBody(values)));
    },
    async complete(id: string): Promise<Task> {
      return readTask(await transport.post(`${path(id)}/complete`, {}));
    },
    async reopen(id: string): Promise<Task> {
      return readTask(await transport.post(`${path(id)}/reopen`, {}));
    },
  };
}

export type TaskService = ReturnType<typeof createTaskService>;

export const taskService: TaskService = createTaskService();
