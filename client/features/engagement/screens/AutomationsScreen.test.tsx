import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { AutomationsScreen } from './AutomationsScreen';

const rule = (id: string, name: string, status: string) => ({
  id,
  name,
  description: '',
  status,
  trigger_type: 'customer_created',
  updated_at: '2026-01-01T00:00:00Z',
});

const ALL = ['automations.read', 'automations.create', 'automations.update', 'automations.enable', 'automations.execute', 'automations.view_history'] as const;
const screens = { '/app/automations': <AutomationsScreen /> };

beforeAll(() => {
  // The filter selects scroll their chosen option into view; jsdom has no layout.
  Element.prototype.scrollIntoView = () => undefined;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function openMenu(row: string) {
  const cell = await screen.findByText(row);
  const tr = cell.closest('tr') as HTMLElement;
  const trigger = within(tr).getByRole('button', { name: 'Row actions' });
  fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false });
  return screen.findByRole('menu');
}

describe('automations screen', () => {
  it('keeps Delete unavailable on an enabled rule until it is disabled', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/automations': () => json({ items: [rule('a1', 'Welcome', 'enabled')], total: 1 }),
      'POST /api/v1/automations/a1/status': () => json(rule('a1', 'Welcome', 'disabled')),
    });
    renderAt('/app/automations', screens);
    let menu = await openMenu('Welcome');
    expect(within(menu).getByRole('menuitem', { name: 'Delete' })).toHaveAttribute('aria-disabled', 'true');
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Disable' }));
    await screen.findByText('Disabled');
    menu = await openMenu('Welcome');
    expect(within(menu).getByRole('menuitem', { name: 'Delete' })).not.toHaveAttribute('aria-disabled');
  });

  it('shows an empty dry-run answer as not matched, and an unfinished run without a duration', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/automations': () => json({ items: [rule('a1', 'Welcome', 'draft')], total: 1 }),
      'POST /api/v1/automations/a1/dry-run': () => json({}),
      'GET /api/v1/automations/a1/executions': () =>
        json({
          items: [
            { id: 'x1', status: 'running', started_at: '2026-01-01T00:00:00Z' },
            { id: 'x2', status: 'succeeded', started_at: '2026-01-01T00:00:00Z', finished_at: '2026-01-01T00:00:04Z' },
          ],
        }),
    });
    renderAt('/app/automations', screens);
    fireEvent.click(within(await openMenu('Welcome')).getByRole('menuitem', { name: 'Dry run' }));
    const dialog = await screen.findByRole('dialog', { name: 'Dry run: Welcome' });
    await within(dialog).findByText('No');
    expect(within(dialog).getByText('No production records were changed')).toBeInTheDocument();
    expect(within(dialog).queryByText('Actions that would execute:')).toBeNull();
    expect(within(dialog).queryByText('Validation errors:')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));

    fireEvent.click(within(await openMenu('Welcome')).getByRole('menuitem', { name: 'View history' }));
    const history = await screen.findByRole('dialog', { name: 'Execution history' });
    await within(history).findByText('4s');
    expect(within(history).getAllByText('Completed')).toHaveLength(2);
    expect(within(history).queryAllByText(/^\d+s$/)).toHaveLength(1);
  });

  it('sends trigger_type from the trigger filter and starts again at page 1', async () => {
    signInWith([...ALL]);
    const fake = serveApi({ 'GET /api/v1/automations': () => json({ items: [], total: 0 }) });
    renderAt('/app/automations?page=3', screens);
    await screen.findByText('No automation rules yet');
    fireEvent.keyDown(screen.getByRole('combobox', { name: 'Trigger' }), { key: 'Enter' });
    fireEvent.keyDown(await screen.findByRole('option', { name: 'Order created' }), { key: 'Enter' });
    await waitFor(() => expect(fake.calls.at(-1)?.path).toContain('trigger_type=order_created'));
    expect(fake.calls.at(-1)?.path).toContain('page=1&');
    expect(fake.calls.at(-1)?.path).not.toContain('trigger=');
  });

  it('creates a draft with the one audit action and puts it first', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/automations': () => json({ items: [rule('a1', 'Old', 'draft')], total: 1 }),
      'POST /api/v1/automations': (call) => json({ ...rule('a2', 'New rule', 'draft'), ...(call.body as object) }, 201),
    });
    renderAt('/app/automations', screens);
    fireEvent.click(await screen.findByRole('button', { name: /Create rule/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Create automation draft' });
    expect(within(dialog).getByRole('button', { name: 'Create draft' })).toBeDisabled();
    fireEvent.change(within(dialog).getByLabelText(/Name/), { target: { value: ' New rule ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create draft' }));
    await screen.findByText('2 rules');
    const post = fake.calls.find((c) => c.method === 'POST');
    expect(post?.body).toEqual({ name: 'New rule', description: '', trigger_type: 'customer_created', actions: [{ type: 'write_audit_event', params: {} }] });
  });
});
