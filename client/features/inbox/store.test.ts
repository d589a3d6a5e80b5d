import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/apiError';
import type { Session } from '../../core/auth/session';
import { createAppStore } from '../../core/store/appStore';
import { mapConversation, mapMessage, type ConversationService } from './api';
import type { Conversation } from './model';
import { createConversationSlice } from './store';

const conv = (id: string, unread = 0): Conversation => mapConversation({ id, customer_id: `c-${id}`, status: 'open', unread_count: unread, channel: 'whatsapp_mock' });
const message = (id: string, conversationId: string, extra: object = {}) => mapMessage({ id, conversation_id: conversationId, direction: 'outbound', status: 'sent', ...extra });

type Cache = { fromCache: boolean; offline: boolean };

function setup(overrides: Partial<ConversationService> = {}, list = [conv('a'), conv('b', 2)], cache?: Cache) {
  const service = {
    list: vi.fn(async () => ({ items: list, total: list.length })),
    listMessages: vi.fn(async (id: string) => ({ items: [message(`${id}-1`, id)], hasMore: false })),
    markRead: vi.fn(async (id: string) => conv(id)),
    get: vi.fn(async () => Promise.reject(new ApiError(404, 'Conversation not found.'))),
    sendMessage: vi.fn(async (id: string) => message('new', id)),
    retryMessage: vi.fn(async (id: string, mid: string) => message(mid, id, { status: 'sent' })),
    assign: vi.fn(async (id: string) => ({ ...conv(id), assignment: { agentId: 'm1' } })),
    setStatus: vi.fn(async (id: string, status: string) => ({ ...conv(id), status })),
    ...overrides,
  } as unknown as ConversationService;
  const store = createAppStore();
  store.registerSlice(
    createConversationSlice({
      service,
      loadWithCache: async <T,>(_type: string, fetch: () => Promise<T>) =>
        cache ? { data: { items: list, total: list.length } as T, fromCache: cache.fromCache, isOffline: cache.offline } : { data: await fetch(), fromCache: false, isOffline: false },
      newId: () => 'client-1',
    }),
  );
  store.setState({ session: { id: 's', user: { id: 'u1' } } as unknown as Session });
  return { store, service };
}

describe('conversation slice', () => {
  it('selects the first conversation, fetches its thread and keeps a selection that is still listed', async () => {
    const { store, service } = setup();
    await store.getState().loadConversations();
    expect(store.getState()).toMatchObject({ selectedConversationId: 'a', conversationState: 'success' });
    expect(store.getState().messages.map((m) => m.id)).toEqual(['a-1']);
    store.setState({ selectedConversationId: 'b' });
    await store.getState().loadConversations();
    expect(store.getState().selectedConversationId).toBe('b');
    expect(store.getState().messages.map((m) => m.id)).toEqual(['a-1', 'b-1']);
    expect(service.markRead).not.toHaveBeenCalled();
  });

  it('loads a long thread a page at a time, back by cursor, and a reload keeps the earlier pages read', async () => {
    const at = (n: number) => `2026-01-01T00:00:${String(n).padStart(2, '0')}Z`;
    const m = (n: number) => message(`a-${n}`, 'a', { created_at: at(n) });
    const pages: Record<string, { items: ReturnType<typeof m>[]; hasMore: boolean; nextCursor?: string }> = {
      newest: { items: [m(5), m(6)], hasMore: true, nextCursor: 'a-5' },
      'a-5': { items: [m(3), m(4)], hasMore: true, nextCursor: 'a-3' },
      'a-3': { items: [m(1), m(2)], hasMore: false },
    };
    const listMessages = vi.fn(async (_id: string, cursor: { beforeId?: string } = {}) => pages[cursor.beforeId ?? 'newest']);
    const { store } = setup({ listMessages } as Partial<ConversationService>, [conv('a')]);
    const ids = () => store.getState().messages.map((x) => x.id);

    await store.getState().loadConversations();
    expect(listMessages).toHaveBeenCalledWith('a');
    expect(ids()).toEqual(['a-5', 'a-6']);
    expect(store.getState().olderMessageCursors).toEqual({ a: 'a-5' });

    const first = store.getState().loadOlderMessages('a');
    const twice = store.getState().loadOlderMessages('a');
    await Promise.all([first, twice]);
    expect(listMessages).toHaveBeenCalledTimes(2);
    expect(listMessages).toHaveBeenLastCalledWith('a', { beforeId: 'a-5' });
    expect(ids()).toEqual(['a-3', 'a-4', 'a-5', 'a-6']);

    // A new message arrives: the newest page moves on, the pages read back stay with their cursor.
    pages.newest = { items: [m(6), m(7)], hasMore: true, nextCursor: 'a-6' };
    await store.getState().loadConversations();
    expect(ids()).toEqual(['a-3', 'a-4', 'a-5', 'a-6', 'a-7']);
    expect(store.getState().olderMessageCursors).toEqual({ a: 'a-3' });

    await store.getState().loadOlderMessages('a');
    expect(ids()).toEqual(['a-1', 'a-2', 'a-3', 'a-4', 'a-5', 'a-6', 'a-7']);
    expect(store.getState()).toMatchObject({ olderMessageCursors: {}, olderMessagesLoading: undefined });
    await store.getState().loadOlderMessages('a');
    expect(listMessages).toHaveBeenCalledTimes(4);
  });

  it('reports an earlier page that cannot be fetched and can try again', async () => {
    const listMessages = vi
      .fn()
      .mockResolvedValueOnce({ items: [message('a-2', 'a')], hasMore: true, nextCursor: 'a-2' })
      .mockRejectedValueOnce(new ApiError(0, 'backend_unavailable'));
    const { store } = setup({ listMessages } as Partial<ConversationService>, [conv('a')]);
    const toast = vi.spyOn(store.getState(), 'showToast');
    await store.getState().loadConversations();
    await store.getState().loadOlderMessages('a');
    expect(toast).toHaveBeenCalledWith('error', 'Thread unavailable', 'Could not load earlier messages.');
    expect(store.getState()).toMatchObject({ olderMessageCursors: { a: 'a-2' }, olderMessagesLoading: undefined });
  });

  it('selects the first conversation when the answer no longer lists the selected one, and marks it read', async () => {
    const { store, service } = setup({}, [conv('c', 4), conv('a')]);
    store.setState({ selectedConversationId: 'gone' });
    await store.getState().loadConversations();
    await vi.waitFor(() => expect(service.markRead).toHaveBeenCalledWith('c'));
    expect(store.getState().selectedConversationId).toBe('c');
  });

  it('keeps a conversation opened by its address outside the loaded page, even when the load answers first', async () => {
    let answer: (c: Conversation) => void = () => undefined;
    const { store, service } = setup({ get: vi.fn(() => new Promise<Conversation>((resolve) => (answer = resolve))) });
    const opening = store.getState().selectConversation('far');
    const loading = store.getState().loadConversations();
    answer(conv('far', 3));
    await Promise.all([opening, loading]);
    await vi.waitFor(() => expect(service.markRead).toHaveBeenCalledWith('far'));
    expect(store.getState()).toMatchObject({ selectedConversationId: 'far', linkedConversation: { id: 'far' } });
    expect(store.getState().messages.some((m) => m.conversationId === 'far')).toBe(true);
    await store.getState().setConversationStatus('far', 'pending');
    expect(service.setStatus).toHaveBeenCalledWith('far', 'pending');
    expect(store.getState().linkedConversation?.status).toBe('pending');
  });

  it.each([404, 405])('falls back to the first listed conversation when the single read answers %i', async (status) => {
    const { store } = setup({ get: vi.fn(async () => Promise.reject(new ApiError(status, 'nope'))) });
    await store.getState().selectConversation('far');
    await store.getState().loadConversations();
    expect(store.getState()).toMatchObject({ selectedConversationId: 'a', linkedConversation: undefined });
  });

  it('marks read only a conversation that has unread messages when it is opened', async () => {
    const { store, service } = setup();
    await store.getState().loadConversations();
    const loads = vi.mocked(service.list).mock.calls.length;
    await store.getState().selectConversation('a');
    expect(service.markRead).not.toHaveBeenCalled();
    await store.getState().selectConversation('b');
    expect(service.markRead).toHaveBeenCalledWith('b');
    expect(vi.mocked(service.list).mock.calls.length).toBe(loads + 1);
  });

  it('reports a thread that cannot be loaded and keeps the selection', async () => {
    const { store } = setup({ listMessages: vi.fn(async () => Promise.reject(new ApiError(404, 'Conversation not found.'))) });
    await store.getState().selectConversation('zzz');
    expect(store.getState().selectedConversationId).toBe('zzz');
    expect(store.getState().toast).toMatchObject({ tone: 'error', title: 'Thread unavailable', body: 'Could not load messages.' });
  });

  it.each([
    ['a stored non-empty list whose thread cannot be fetched', [conv('a')], 'error'],
    ['a stored empty list', [], 'success'],
  ] as const)('offline, %s ends in %s', async (_name, list, state) => {
    const { store } = setup({ listMessages: vi.fn(async () => Promise.reject(new ApiError(0, 'backend_unavailable'))) }, [...list], { fromCache: true, offline: true });
    await store.getState().loadConversations();
    expect(store.getState().conversationState).toBe(state);
    if (state === 'error') expect(store.getState().error).toBe('Failed to load conversations.');
    else expect(store.getState().isShowingCachedData).toBe(true);
  });

  it('sends nothing for a blank text and says whether a send went through', async () => {
    const { store, service } = setup();
    await store.getState().loadConversations();
    expect(await store.getState().sendMockMessage('a', '   ')).toBe(false);
    expect(service.sendMessage).not.toHaveBeenCalled();
    expect(store.getState().toast).toBeUndefined();

    expect(await store.getState().sendMockMessage('a', ' hi ', 'internal_note')).toBe(true);
    expect(service.sendMessage).toHaveBeenCalledWith('a', { body: 'hi', messageType: 'internal_note', clientMessageId: 'client-1' });
    expect(store.getState().toast).toMatchObject({ title: 'Message sent', body: 'Message delivered to backend.' });

    vi.mocked(service.sendMessage).mockRejectedValueOnce(new ApiError(500, 'boom'));
    expect(await store.getState().sendMockMessage('a', 'again')).toBe(false);
    expect(store.getState().toast).toMatchObject({ tone: 'error', title: 'Message failed', body: 'Could not send message.' });
  });

  it('replaces a retried message in place without reloading', async () => {
    const { store, service } = setup();
    await store.getState().loadConversations();
    store.setState({ messages: [message('f1', 'a', { status: 'failed', failure_reason: 'x' })] });
    const loads = vi.mocked(service.list).mock.calls.length;
    await store.getState().retryMessage('f1');
    expect(store.getState().messages[0]?.status).toBe('sent');
    expect(store.getState().toast).toMatchObject({ tone: 'info', title: 'Retry started', body: 'Message queued for delivery.' });
    expect(vi.mocked(service.list).mock.calls.length).toBe(loads);
    await store.getState().retryMessage('unknown');
    expect(service.retryMessage).toHaveBeenCalledTimes(1);
  });

  it('assigns and changes status with their toasts', async () => {
    const { store, service } = setup();
    await store.getState().loadConversations();
    await store.getState().assignConversation('a', undefined);
    expect(service.assign).toHaveBeenCalledWith('a', null);
    expect(store.getState().toast?.title).toBe('Assignment updated');
    await store.getState().setConversationStatus('a', 'resolved');
    expect(store.getState().toast?.title).toBe('Conversation resolved');
    vi.mocked(service.setStatus).mockRejectedValueOnce(new ApiError(403, 'no'));
    await store.getState().setConversationStatus('a', 'pending');
    expect(store.getState().toast).toMatchObject({ tone: 'error', title: 'Status update failed' });
    await store.getState().assignConversation('not-listed', 'm1');
    expect(service.assign).toHaveBeenCalledTimes(1);
  });
});
