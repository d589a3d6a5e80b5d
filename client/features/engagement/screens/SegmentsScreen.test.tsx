import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { SegmentsScreen } from './SegmentsScreen';
import { TemplatesScreen } from './TemplatesScreen';

const r = (field: string, value: string) => ({ field, operator: 'equals', value });
const screens = { '/app/segments': <SegmentsScreen />, '/app/templates': <TemplatesScreen /> };

beforeEach(() => useAppStore.getState().resetWorkspace());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('segments screen', () => {
  it('shows two rule chips and counts the rest', async () => {
    signInWith(['segments.view']);
    serveApi({
      'GET /api/v1/segments': () =>
        json({
          items: [{ id: 's1', name: 'Four rules', description: '', rules: [r('tag', 'vip'), r('city', 'Nairobi'), r('tag', 'x'), r('tag', 'y')], estimated_count: 1234 }],
          total: 1,
        }),
    });
    renderAt('/app/segments', screens);
    const row = (await screen.findByText('Four rules')).closest('tr') as HTMLElement;
    expect(within(row).getByText('+2 more')).toBeInTheDocument();
    expect(within(row).getByTitle('Tag equals vip')).toBeInTheDocument();
    expect(within(row).getByText('1,234')).toBeInTheDocument();
  });

  it('reports the blank rule by number and sends nothing', async () => {
    signInWith(['segments.view', 'segments.create']);
    const fake = serveApi({ 'GET /api/v1/segments': () => json({ items: [], total: 0 }) });
    renderAt('/app/segments', screens);
    fireEvent.click((await screen.findAllByRole('button', { name: /New segment/ }))[0] as HTMLElement);
    const panel = await screen.findByRole('dialog', { name: 'Create segment' });
    fireEvent.change(within(panel).getByLabelText(/Segment name/), { target: { value: 'Coast' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Add rule' }));
    fireEvent.click(within(panel).getByRole('button', { name: 'Add rule' }));
    fireEvent.change(within(panel).getByLabelText('Rule 1 value'), { target: { value: 'vip' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Create segment' }));
    expect(await within(panel).findByRole('alert')).toHaveTextContent('Rule 2 needs a value.');
    expect(fake.calls.some((c) => c.method === 'POST')).toBe(false);
  });

  it('shows the server message when the rules match nobody, and keeps the builder open', async () => {
    signInWith(['segments.view', 'segments.create']);
    serveApi({
      'GET /api/v1/segments': () => json({ items: [], total: 0 }),
      'POST /api/v1/segments': () =>
        json({ detail: { message: 'No customers match these rules. Adjust them before saving.', field: 'rules' } }, 422),
    });
    renderAt('/app/segments', screens);
    fireEvent.click((await screen.findAllByRole('button', { name: /New segment/ }))[0] as HTMLElement);
    const panel = await screen.findByRole('dialog', { name: 'Create segment' });
    fireEvent.change(within(panel).getByLabelText(/Segment name/), { target: { value: 'Nobody' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Add rule' }));
    fireEvent.change(within(panel).getByLabelText('Rule 1 value'), { target: { value: 'zzz' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Create segment' }));
    expect(await within(panel).findByRole('alert')).toHaveTextContent('No customers match these rules.');
  });
});

describe('templates screen', () => {
  it('validates the editor before sending and lists positional placeholders', async () => {
    signInWith(['templates.view', 'templates.create']);
    const fake = serveApi({ 'GET /api/v1/templates': () => json({ items: [], total: 0 }) });
    renderAt('/app/templates', screens);
    fireEvent.click((await screen.findAllByRole('button', { name: /New template/ }))[0] as HTMLElement);
    const panel = await screen.findByRole('dialog', { name: 'Create template' });
    fireEvent.change(within(panel).getByLabelText(/Template name/), { target: { value: 'Order' } });
    fireEvent.change(within(panel).getByLabelText(/Body/), { target: { value: 'Hi {{1}}, {{2}} then {{1}}' } });
    expect(within(panel).getByText('{{1}}, {{2}}, {{1}}')).toBeInTheDocument();
    fireEvent.change(within(panel).getByLabelText(/Language/), { target: { value: 'EN' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Create template' }));
    expect((await within(panel).findAllByRole('alert'))[0]).toHaveTextContent('Language must use a supported code such as en or en-KE.');
    expect(fake.calls.some((c) => c.method === 'POST')).toBe(false);
  });
});
