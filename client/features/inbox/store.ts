import type { CachedResult } from '../../core/offline/readCache';
import type { LoadState, SliceCreator } from '../../core/store/types';
import type { ConversationService } from './api';
import { DEFAULT_CONVERSATION_FILTERS, type Conversation, type ConversationFilter, type ConversationFilters, type MediaType, type Message, type MessagePage } from './model';
import { mergeNewestPage, mergeOlderPage, replaceById } from './rules';

export type ConversationSlice = {
  conversations: Conversation[];
  visibleConversations: Conversation[];
  conversationTotal: number;
  messages: Message[];
  /** Per conversation, the cursor of its earlier messages not loaded yet (threads arrive a page at a time). */
  olderMessageCursors: Record<string, string>;
  /** The conversation whose earlier messages are being fetched. */
  olderMessagesLoading: string | undefined;
  selectedConversationId: string | undefined;
  /** The open conversation when the loaded page lacks it (opened by its address). */
  linkedConversation: Conversation | undefined;
  conversationFilters: ConversationFilters;
  conversationState: LoadState;
  loadConversations(): Promise<void>;
  setConversationFilter(filter: ConversationFilter): Promise<void>;
  setConversationSearch(search: string): Promise<void>;
  selectConversation(id: string): Promise<void>;
  loadOlderMessages(conversationId: string): Promise<void>;
  /** True when the server took the message; the composer keeps its text otherwise. */
  sendMockMessage(conversationId: string, text: string, messageType?: 'text' | 'internal_note'): Promise<boolean>;
  sendMediaMessage(conversationId: string, input: { file: File; mediaType: MediaType; caption?: string }): Promise<boolean>;
  sendFlowMessage(conversationId: string, flowDefinitionId: string): Promise<void>;
  retryMessage(messageId: string): Promise<void>;
  assignConversation(conversationId: string, memberId: string | undefined): Promise<void>;
  setConversationStatus(conversationId: string, status: string): Promise<void>;
};

declare module '../../core/store/types' {
  interface DomainSlices extends ConversationSlice {}
}

type ConversationPage = { items: Conversation[]; total: number };

export type ConversationSliceDependencies = {
  service: ConversationService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
  newId: () => string;
};

export function createConversationSlice(deps: ConversationSliceDependencies): SliceCreator<ConversationSlice> {
  const { service } = deps;
  return (set, get) => {
    let loadSerial = 0;

    // The fetch of a conversation opened by its address while the page lacks it; a load that
    // answers meanwhile waits for it so that it keeps the conversation the address names.
    let linkFetch: { id: string; promise: Promise<Conversation | undefined> } | undefined;

    // The newest page of a thread with the cursor to go further back, as store fields.
    const newestPage = (s: { messages: Message[]; olderMessageCursors: Record<string, string> }, id: string, page: MessagePage) => {
      const { messages, keptOlder } = mergeNewestPage(s.messages, id, page);
      const cursors = { ...s.olderMessageCursors };
      if (!keptOlder) {
        if (page.hasMore && page.nextCursor !== undefined) cursors[id] = page.nextCursor;
        else delete cursors[id];
      }
      return { messages, olderMessageCursors: cursors };
    };

    const appendMessage = (message: Message) => set((s) => ({ messages: [...s.messages, message] }));
    const replaceConversation = (record: Conversation) =>
      set((s) => ({
        conversations: replaceById(s.conversations, record),
        visibleConversations: replaceById(s.visibleConversations, record),
        linkedConversation: s.linkedConversation?.id === record.id ? record : s.linkedConversation,
      }));
    const reload = () => get().loadConversations();
    const known = (id: string) => get().conversations.some((c) => c.id === id) || get().linkedConversation?.id === id;

    const fetchLinked = (id: string): Promise<Conversation | undefined> => {
      if (linkFetch?.id === id) return linkFetch.promise;
      const promise = service.get(id).then(
        (record) => record,
        // 404 (unknown here) or 405 (a server without this read): the page's rules apply.
        () => undefined,
      );
      const current = { id, promise };
      linkFetch = current;
      return promise.then((record) => {
        if (linkFetch === current) linkFetch = undefined;
        if (record && get().selectedConversationId === id && !get().conversations.some((c) => c.id === id)) {
          set({ linkedConversation: record });
        }
        return record;
      });
    };
    const linkedFor = async (id: string | undefined) => {
      if (id === undefined) return undefined;
      const held = get().linkedConversation;
      if (held?.id === id) return held;
      return linkFetch?.id === id ? linkFetch.promise : undefined;
    };

    // Whenever a conversation becomes the open one, its unread messages count as read.
    const markReadIfUnread = async (conversation: Conversation | undefined) => {
      if (!conversation || conversation.unreadCount <= 0) return;
      try {
        replaceConversation(await service.markRead(conversation.id));
        await reload();
      } catch {
        // Read marking is a courtesy; its failure is not the user's concern.
      }
    };

    return {
      conversations: [],
      visibleConversations: [],
      conversationTotal: 0,
      messages: [],
      olderMessageCursors: {},
      olderMessagesLoading: undefined,
      selectedConversationId: undefined,
      linkedConversation: undefined,
      conversationFilters: { ...DEFAULT_CONVERSATION_FILTERS },
      conversationState: 'idle',

      async loadConversations() {
        const serial = ++loadSerial;
        set({ conversationState: 'loading', error: undefined });
        const filters = get().conversationFilters;
        // The open thread's newest page is asked for alongside the list: it is usually still the open one.
        const asked = get().selectedConversationId;
        const early = asked === undefined ? undefined : service.listMessages(asked);
        early?.catch(() => undefined);
        try {
          const result = await deps.loadWithCache<ConversationPage>('conversations', () => service.list(filters));
          const items = result.data.items;
          // The selection as it stands when the answer arrives: a conversation opened meanwhile stays.
          const before = get().selectedConversationId;
          const listed = items.some((c) => c.id === before);
          const linked = listed ? undefined : await linkedFor(before);
          const kept = listed || linked ? before : items[0]?.id;
          const page = kept === undefined ? undefined : await (kept === asked && early ? early : service.listMessages(kept));
          if (serial !== loadSerial) return;
          const thread = kept !== undefined && page ? newestPage(get(), kept, page) : {};
          set({
            conversations: items,
            visibleConversations: items,
            conversationTotal: result.data.total,
            selectedConversationId: kept,
            linkedConversation: linked,
            ...thread,
            conversationState: 'success',
          });
          get().markEntityCacheState('conversations', result.fromCache);
          if (kept !== before) void markReadIfUnread(items.find((c) => c.id === kept));
        } catch {
          if (serial !== loadSerial) return;
          set({ conversationState: 'error', error: 'Failed to load conversations.' });
          get().markEntityCacheState('conversations', false);
        }
      },

      async setConversationFilter(filter) {
        set((s) => ({ conversationFilters: { ...s.conversationFilters, filter } }));
        await reload();
      },

      async setConversationSearch(search) {
        set((s) => ({ conversationFilters: { ...s.conversationFilters, search } }));
        await reload();
      },

      async selectConversation(id) {
        const listed = get().conversations.find((c) => c.id === id);
        set((s) => ({ selectedConversationId: id, linkedConversation: s.linkedConversation?.id === id ? s.linkedConversation : undefined }));
        const linked = listed ? undefined : fetchLinked(id);
        try {
          const page = await service.listMessages(id);
          set((s) => newestPage(s, id, page));
        } catch {
          get().showToast('error', 'Thread unavailable', 'Could not load messages.');
        }
        await markReadIfUnread(listed ?? (await linked));
      },

      async loadOlderMessages(conversationId) {
        const cursor = get().olderMessageCursors[conversationId];
        if (cursor === undefined || get().olderMessagesLoading === conversationId) return;
        set({ olderMessagesLoading: conversationId });
        try {
          const page = await service.listMessages(conversationId, { beforeId: cursor });
          set((s) => {
            const cursors = { ...s.olderMessageCursors };
            if (page.hasMore && page.nextCursor !== undefined) cursors[conversationId] = page.nextCursor;
            else delete cursors[conversationId];
            // The page and the end of its loading land in one update: the open thread renders once.
            const loading = s.olderMessagesLoading === conversationId ? undefined : s.olderMessagesLoading;
            return { messages: mergeOlderPage(s.messages, page.items), olderMessageCursors: cursors, olderMessagesLoading: loading };
          });
        } catch {
          get().showToast('error', 'Thread unavailable', 'Could not load earlier messages.');
        } finally {
          set((s) => (s.olderMessagesLoading === conversationId ? { olderMessagesLoading: undefined } : s));
        }
      },

      async sendMockMessage(conversationId, text, messageType = 'text') {
        const body = text.trim();
        if (body === '' || !known(conversationId) || !get().session) return false;
        try {
          const message = await service.sendMessage(conversationId, { body, messageType, clientMessageId: deps.newId() });
          appendMessage(message);
          get().showToast('success', 'Message sent', 'Message delivered to backend.');
        } catch {
          get().showToast('error', 'Message failed', 'Could not send message.');
          return false;
        }
        await reload();
        return true;
      },

      async sendMediaMessage(conversationId, input) {
        try {
          appendMessage(await service.sendMediaMessage(conversationId, input));
          get().showToast('success', 'Attachment sent', 'Media was sent through provider mode.');
        } catch {
          get().showToast('error', 'Attachment failed', 'Could not send media attachment.');
          return false;
        }
        await reload();
        return true;
      },

      async sendFlowMessage(conversationId, flowDefinitionId) {
        try {
          appendMessage(await service.sendFlowMessage(conversationId, flowDefinitionId));
          get().showToast('success', 'Flow sent', 'The Flow was sent through provider mode.');
        } catch {
          get().showToast('error', 'Flow send failed', 'Could not send the WhatsApp Flow.');
          return;
        }
        await reload();
      },

      async retryMessage(messageId) {
        const message = get().messages.find((m) => m.id === messageId);
        if (!message) return;
        try {
          const next = await service.retryMessage(message.conversationId, messageId);
          set((s) => ({ messages: replaceById(s.messages, next) }));
          get().showToast('info', 'Retry started', 'Message queued for delivery.');
        } catch {
          get().showToast('error', 'Retry failed', 'Could not retry message.');
        }
      },

      async assignConversation(conversationId, memberId) {
        if (!known(conversationId)) return;
        try {
          replaceConversation(await service.assign(conversationId, memberId ?? null));
          get().showToast('success', 'Assignment updated');
        } catch {
          get().showToast('error', 'Assignment failed');
          return;
        }
        await reload();
      },

      async setConversationStatus(conversationId, status) {
        if (!known(conversationId)) return;
        try {
          replaceConversation(await service.setStatus(conversationId, status));
          get().showToast('success', `Conversation ${status}`);
        } catch {
          get().showToast('error', 'Status update failed');
          return;
        }
        await reload();
      },
    };
  };
}
