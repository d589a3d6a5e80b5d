import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { inboxManifest } from '../manifest';
import { DEFAULT_CONVERSATION_FILTERS } from '../model';
import { InboxScreen } from './InboxScreen';

const hostile = '<img src=x onerror="alert(1)"><script>alert(2)</script>';

const wireConversation = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  customer_id: `cust-${id}`,
  customer_name: `Customer ${id}`,
  status: 'open',
  assigned_membership_id: null,
  unread_count: 0,
  last_message_preview: 'Hello',
  last_message_at: '2026-01-02T00:00:00Z',
  created_at: '2026-01-01T00:00:00Z',
  channel: 'whatsapp_mock',
  ...over,
});

function serve(sendStatus = 201, extra: Parameters<typeof serveApi>[0] = {}) {
  return serveApi({
    'GET /api/v1/conversations': () => json({ items: [wireConversation('v1'), wireConversation('v2', { channel: 'facebook_page' })], total: 2 }),
    'GET /api/v1/conversations/v1/messages': () =>
      json({
        items: [
          { id: 'm1', conversation_id: 'v1', direction: 'inbound', message_type: 'text', body: hostile, status: 'received', created_at: '2026-01-02T00:00:00Z' },
          { id: 'm2', conversation_id: 'v1', direction: 'outbound', message_type: 'text', body: 'Sorry', status: 'failed', failure_reason: 'Rate limit reached', created_at: '2026-01-02T00:01:00Z' },
        ],
        has_more: false,
      }),
    'GET /api/v1/conversations/v2/messages': () => json({ items: [], has_more: false }),
    'POST /api/v1/conversations/v1/messages': () => (sendStatus === 201 ? json({ id: 'm3', conversation_id: 'v1', direction: 'outbound', body: 'x', status: 'sent' }, 201) : json({ detail: 'boom' }, sendStatus)),
    'GET /api/v1/customers/cust-v1': () => json({ id: 'cust-v1', display_name: 'Amina Otieno', primary_phone: '+254700000001', lifecycle_status: 'active', tag_ids: [], notes: [] }),
    'GET /api/v1/customers/cust-v2': () => json({ id: 'cust-v2', display_name: 'Brian Kamau', primary_phone: '+254700000002', lifecycle_status: 'lead', tag_ids: [], notes: [] }),
    'GET /api/v1/copilot/readiness': () => json({ configured: false, enabled: false, status: 'not_configured' }),
    ...extra,
  });
}

const screens = { '/app/inbox': <InboxScreen />, '/app/inbox/:conversationId': <InboxScreen /> };
const AGENT = ['inbox.view', 'inbox.reply', 'inbox.assign', 'inbox.resolve'] as const;

useAppStore.registerWorkspaceFields(inboxManifest.resetFields ?? []);

beforeEach(() => {
  // The page has no layout here; the virtualised lists are given a viewport to fill.
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(600);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(120);
  localStorage.clear();
  useAppStore.getState().resetWorkspace();
  useAppStore.setState({ conversationFilters: { ...DEFAULT_CONVERSATION_FILTERS }, selectedConversationId: undefined, toast: undefined });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('inbox', () => {
  it('opens the first conversation in the address and shows markup in messages as text', async () => {
    signInWith([...AGENT]);
    serve();
    renderAt('/app/inbox', screens);
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/inbox/v1'));
    const timeline = await screen.findByRole('log', { name: 'Message timeline' });
    expect(await within(timeline).findByText(hostile)).toBeInTheDocument();
    expect(document.querySelector('script, img[src="x"]')).toBeNull();
    expect(within(timeline).getByText('Rate limited')).toBeInTheDocument();
    expect(within(timeline).getByRole('button', { name: 'Retry sending this message' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Customer v1, open' })).toHaveAttribute('aria-current', 'true');
  });

  it('keeps a reply that failed to send, and refuses a paste too long to send without losing it', async () => {
    signInWith([...AGENT]);
    serve(500);
    renderAt('/app/inbox/v1', screens);
    const box = await screen.findByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' });
    fireEvent.change(box, { target: { value: 'Your parcel left today' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send reply' }));
    await waitFor(() => expect(useAppStore.getState().toast?.title).toBe('Message failed'));
    expect(box).toHaveValue('Your parcel left today');

    const huge = 'x'.repeat(10 * 1024 * 1024);
    fireEvent.change(box, { target: { value: huge } });
    expect(screen.getByText(/too long to send/)).toHaveAttribute('role', 'alert');
    expect(screen.getByRole('button', { name: 'Send reply' })).toBeDisabled();
    expect((box as HTMLTextAreaElement).value.length).toBe(huge.length);
  });

  it('offers notes but no replies on a Messenger conversation without a page connection', async () => {
    signInWith([...AGENT]);
    serve();
    renderAt('/app/inbox/v2', screens);
    expect(await screen.findByText('Facebook Messenger sending is not available for this conversation.')).toBeInTheDocument();
    const box = screen.getByRole('textbox', { name: 'Write a Facebook Messenger reply' });
    fireEvent.change(box, { target: { value: 'hi' } });
    expect(screen.getByRole('button', { name: 'Send reply' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Internal note' }));
    expect(screen.getByRole('button', { name: 'Save note' })).toBeEnabled();
    expect(screen.queryByRole('button', { name: 'Attach a file' })).toBeNull();
  });

  it('shows a viewer the thread without a composer or retry', async () => {
    signInWith(['inbox.view'], 'viewer');
    serve();
    renderAt('/app/inbox/v1', screens);
    expect(await screen.findByText('You do not have permission to reply to conversations.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Retry sending this message' })).toBeNull();
    expect(screen.getByText('Agent: Unassigned')).toBeInTheDocument();
  });

  it('resizes the list by keyboard and keeps the width', async () => {
    localStorage.setItem('quorvia-inbox-list-width', '500');
    signInWith([...AGENT]);
    serve();
    renderAt('/app/inbox/v1', screens);
    const separator = await screen.findByRole('separator', { name: 'Resize conversation list panel' });
    expect(separator).toHaveAttribute('aria-valuenow', '420');
    fireEvent.keyDown(separator, { key: 'Home' });
    expect(separator).toHaveAttribute('aria-valuenow', '260');
    expect(localStorage.getItem('quorvia-inbox-list-width')).toBe('260');
    fireEvent.keyDown(separator, { key: 'ArrowRight', shiftKey: true });
    expect(localStorage.getItem('quorvia-inbox-list-width')).toBe('324');
  });

  it('takes an AI draft, resolves it as accepted once, and can discard one', async () => {
    signInWith([...AGENT, 'copilot.use']);
    let drafts = 0;
    const fake = serve(201, {
      'GET /api/v1/copilot/readiness': () => json({ configured: true, enabled: true, status: 'ready' }),
      'POST /api/v1/copilot/conversations/v1/draft': () => json({ id: `d${++drafts}`, body: `Draft number ${drafts}` }, 201),
      'POST /api/v1/copilot/drafts/d1/resolve': () => ({ status: 204 }),
      'POST /api/v1/copilot/drafts/d2/resolve': () => ({ status: 204 }),
    });
    renderAt('/app/inbox/v1', screens);
    const box = await screen.findByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' });
    fireEvent.click(await screen.findByRole('button', { name: 'Suggest a reply with AI' }));
    await waitFor(() => expect(box).toHaveValue('Draft number 1'));
    expect(screen.getByText('AI-suggested draft')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Send reply' }));
    await waitFor(() => expect(box).toHaveValue(''));
    fireEvent.change(box, { target: { value: 'A second reply' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send reply' }));
    await waitFor(() => expect(box).toHaveValue(''));
    const resolves = () => fake.calls.filter((c) => c.path.includes('/resolve'));
    expect(resolves().map((c) => [c.path, c.body])).toEqual([['/api/v1/copilot/drafts/d1/resolve', { status: 'accepted' }]]);

    fireEvent.click(screen.getByRole('button', { name: 'Suggest a reply with AI' }));
    await waitFor(() => expect(box).toHaveValue('Draft number 2'));
    fireEvent.click(screen.getByRole('button', { name: 'Discard draft' }));
    expect(box).toHaveValue('');
    expect(screen.queryByText('AI-suggested draft')).toBeNull();
    await waitFor(() => expect(resolves().at(-1)?.body).toEqual({ status: 'discarded' }));
  });

  it('shows the permission state without inbox.view', () => {
    signInWith([]);
    serve();
    renderAt('/app/inbox', screens);
    expect(screen.getByText('You need the "inbox.view" permission to view this section.')).toBeInTheDocument();
  });
});
