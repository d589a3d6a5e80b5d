import { X } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { FormField } from '../../../ui/FormField';
import { presentError } from '../../../ui/errorPresentation';
import type { TaskService } from '../api';
import { TASK_PRIORITIES, type NewTaskValues, type Task } from '../model';

type NewTaskFormProps = { service: TaskService; onCancel: () => void; onCreated: (task: Task) => void };

export function NewTaskForm({ service, onCancel, onCreated }: NewTaskFormProps) {
  const [values, setValues] = useState<NewTaskValues>({ title: '', description: '', priority: 'normal', dueAt: '' });
  const [banner, setBanner] = useState<string>();
  const [creating, setCreating] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const change = (key: keyof NewTaskValues, value: string) => setValues((v) => ({ ...v, [key]: value }));

  useEffect(() => titleRef.current?.focus(), []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (values.title.trim() === '') {
      setBanner('Title is required.');
      titleRef.current?.focus();
      return;
    }
    setCreating(true);
    setBanner(undefined);
    try {
      onCreated(await service.create(values));
    } catch (error) {
      setBanner(presentError(error).message);
      setCreating(false);
    }
  };

  return (
    <form className="task-form" aria-labelledby="new-task-heading" onSubmit={(e) => void submit(e)} noValidate>
      <h3 id="new-task-heading" className="task-form-heading">
        New task
      </h3>
      {banner ? (
        <div className="alert task-banner" role="alert">
          <span>{banner}</span>
          <button type="button" className="icon-btn" aria-label="Dismiss" onClick={() => setBanner(undefined)}>
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      ) : null}
      <div className="task-form-grid">
        <div className="task-form-wide">
          <FormField label="Title" required>
            <input ref={titleRef} className="input" value={values.title} placeholder="Follow up with customer" onChange={(e) => change('title', e.target.value)} />
          </FormField>
        </div>
        <div className="task-form-wide">
          <FormField label="Description">
            <textarea className="input" rows={2} value={values.description} placeholder="Optional details…" onChange={(e) => change('description', e.target.value)} />
          </FormField>
        </div>
        <FormField label="Priority">
          <select className="input" value={values.priority} onChange={(e) => change('priority', e.target.value)}>
            {TASK_PRIORITIES.map((p) => (
              <option key={p.value} value={p.value}>
                {p.label}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label="Due date">
          <input className="input" type="datetime-local" value={values.dueAt} onChange={(e) => change('dueAt', e.target.value)} />
        </FormField>
      </div>
      <div className="form-footer">
        <button type="button" className="btn btn-secondary" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="btn btn-primary" disabled={creating || values.title.trim() === ''}>
          {creating ? 'Creating…' : 'Create task'}
        </button>
      </div>
    </form>
  );
}
