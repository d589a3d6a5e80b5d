import { api, type Transport } from '../../core/api/transport';
import type { InboxCustomer } from './related';
import type { ChatMessage, Conversation, ConversationFilters, Draft, Flow, MediaType, Message, MessagePage, MessageStatus, Readiness } from './model';
import { conversationListQuery } from './rules';
import { asList, asRecord, integer, optionalText, text } from './wire';

const DIRECTIONS: Record<string, Message['direction']> = { outbound: 'outgoing', inbound: 'incoming', internal: 'system' };
const STATUSES: Record<string, MessageStatus> = {
  queued: 'sending',
  sent: 'sent',
  delivered: 'delivered',
  read: 'read',
  failed: 'failed',
  received: 'read',
};

export function mapConversation(wire: unknown): Conversation {
  const w = asRecord(wire);
  const conversation: Conversation = {
    id: text(w.id),
    customerId: text(w.customer_id),
    status: text(w.status),
    assignment: {},
    lastMessagePreview: text(w.last_message_preview),
    lastMessageAt: text(w.last_message_at) || text(w.created_at),
    unreadCount: integer(w.unread_count),
    createdAt: text(w.created_at),
    channel: text(w.channel),
  };
  const agent = optionalText(w.assigned_membership_id);
  if (agent !== undefined) conversation.assignment = { agentId: agent };
  const wa = optionalText(w.whatsapp_connection_id);
  if (wa !== undefined) conversation.whatsappConnectionId = wa;
  const ig = optionalText(w.instagram_connection_id);
  if (ig !== undefined) conversation.instagramConnectionId = ig;
  const fb = optionalText(w.facebook_page_connection_id);
  if (fb !== undefined) conversation.facebookPageConnectionId = fb;
  const name = optionalText(w.customer_name);
  if (name !== undefined) conversation.customerName = name;
  return conversation;
}

export function mapMessage(wire: unknown): Message {
  const w = asRecord(wire);
  const type = text(w.message_type);
  const message: Message = {
    id: text(w.id),
    conversationId: text(w.conversation_id),
    customerId: text(w.customer_id),
    direction: DIRECTIONS[text(w.direction)] ?? 'outgoing',
    type: type === 'internal_note' ? 'system' : type,
    body: text(w.body),
    createdAt: text(w.created_at),
    status: STATUSES[text(w.status)] ?? 'sent',
    simulated: w.simulated === true,
  };
  const optional: [keyof Message, unknown][] = [
    ['senderId', w.sender_user_id],
    ['failedReason', w.failure_reason],
    ['interactiveType', w.interactive_type],
    ['interactiveReplyId', w.interactive_reply_id],
    ['interactiveTitle', w.interactive_title],
    ['interactiveDescription', w.interactive_description],
  ];
  for (const [key, value] of optional) {
    const v = optionalText(value);
    if (v !== undefined) (message as Record<string, unknown>)[key] = v;
  }
  if (typeof w.interactive_payload === 'object' && w.interactive_payload !== null && !Array.isArray(w.interactive_payload)) {
    message.interactivePayload = w.interactive_payload as Record<string, unknown>;
  }
  const media = asRecord(w.media);
  const file = optionalText(media.file_name);
  if (file !== undefined) message.attachmentName = file;
  return message;
}

export function mapMessagePage(wire: unknown): MessagePage {
  const w = asRecord(wire);
  const page: MessagePage = { items: asList(w.items).map(mapMessage), hasMore: w.has_more === true };
  const cursor = optionalText(w.next_cursor);
  if (cursor !== undefined) page.nextCursor = cursor;
  return page;
}

export function mapReadiness(wire: unknown): Readiness {
  const w = asRecord(wire);
  const r: Readiness = {
    configured: w.configured === true,
    enabled: w.enabled === true,
    status: text(w.status),
    message: text(w.message),
    piiRedactionEnabled: w.pii_redaction_enabled === true,
    retentionDays: typeof w.retention_days === 'number' ? w.retention_days : null,
  };
  const provider = optionalText(w.provider_type);
  if (provider) r.providerType = provider;
  const model = optionalText(w.model_name);
  if (model) r.modelName = model;
  const error = optionalText(w.last_error_summary);
  if (error) r.lastErrorSummary = error;
  const checked = optionalText(w.last_checked_at);
  if (checked) r.lastCheckedAt = checked;
  if (typeof w.automatic_send_enabled === 'boolean') r.automaticSendEnabled = w.automatic_send_enabled;
  return r;
}

export function mapDraft(wire: unknown): Draft {
  const w = asRecord(wire);
  return { id: text(w.id), body: text(w.body) };
}

export function mapFlow(wire: unknown): Flow {
  const w = asRecord(wire);
  return { id: text(w.id), name: text(w.name) || text(w.id), status: text(w.status) };
}

export function mapInboxCustomer(wire: unknown): InboxCustomer {
  const w = asRecord(wire);
  const customer: InboxCustomer = {
    id: text(w.id),
    firstName: text(w.display_name),
    lastName: '',
    phone: text(w.primary_phone),
    status: w.is_archived === true ? 'archived' : text(w.lifecycle_status),
    tagIds: asList(w.tag_ids).map(text),
    orderCount: integer(w.order_count),
    totalSpent: integer(w.total_spent),
    openTicketCount: integer(w.open_ticket_count),
    notes: asList(w.notes).map((n) => ({ id: text(asRecord(n).id), body: text(asRecord(n).body) })),
    recentOrders: [],
  };
  if (typeof w.version === 'number') customer.version = w.version;
  const email = optionalText(w.primary_email);
  if (email) customer.email = email;
  return customer;
}

const conversationPath = (id: string) => `/api/v1/conversations/${encodeURIComponent(id)}`;

export function createConversationService(transport: Transport = api) {
  return {
    async list(filters: ConversationFilters): Promise<{ items: Conversation[]; total: number }> {
      const w = asRecord(await transport.get(`/api/v1/conversations?${conversationListQuery(filters)}`));
      return { items: asList(w.items).map(mapConversation), total: integer(w.total) };
    },
    /** One conversation, for an address that names one outside the loaded page. */
    async get(id: string): Promise<Conversation> {
      return mapConversation(await transport.get(conversationPath(id)));
    },
    async listMessages(id: string, cursor: { beforeId?: string; limit?: number } = {}): Promise<MessagePage> {
      const q = new URLSearchParams();
      if (cursor.beforeId !== undefined) q.set('before_id', cursor.beforeId);
      if (cursor.limit !== undefined) q.set('limit', String(cursor.limit));
      const suffix = q.size > 0 ? `?${q.toString()}` : '';
      return mapMessagePage(await transport.get(`${conversationPath(id)}/messages${suffix}`));
    },
    async sendMessage(id: string, input: { body: string; messageType?: string; clientMessageId: string }): Promise<Message> {
      return mapMessage(
        await transport.post(`${conversationPath(id)}/messages`, {
          body: input.body,
          message_type: input.messageType ?? 'text',
          client_message_id: input.clientMessageId,
        }),
      );
    },
    async sendMediaMessage(id: string, input: { file: File; mediaType: MediaType; caption?: string }): Promise<Message> {
      const form = new FormData();
      form.append('media_type', input.mediaType);
      if (input.caption !== undefined) form.append('caption', input.caption);
      form.append('file', input.file);
      return mapMessage(await transport.post(`${conversationPath(id)}/messages/media`, form));
    },
    async sendFlowMessage(id: string, flowDefinitionId: string): Promise<Message> {
      return mapMessage(await transport.post(`${conversationPath(id)}/messages/flow`, { flow_definition_id: flowDefinitionId }));
    },
    async retryMessage(id: string, messageId: string): Promise<Message> {
      return mapMessage(await transport.post(`${conversationPath(id)}/messages/${encodeURIComponent(messageId)}/retry`));
    },
    async assign(id: string, membershipId: string | null): Promise<Conversation> {
      return mapConversation(await transport.post(`${conversationPath(id)}/assign`, { membership_id: membershipId }));
    },
    async setStatus(id: string, status: string): Promise<Conversation> {
      return mapConversation(await transport.post(`${conversationPath(id)}/status`, { status }));
    },
    async markRead(id: string): Promise<Conversation> {
      return mapConversation(await transport.post(`${conversationPath(id)}/read`));
    },
  };
}

export type ConversationService = ReturnType<typeof createConversationService>;
export const conversationService: ConversationService = createConversationService();

export function createCopilotService(transport: Transport = api) {
  const base = '/api/v1/copilot';
  return {
    async readiness(): Promise<Readiness> {
      return mapReadiness(await transport.get(`${base}/readiness`));
    },
    async usage(): Promise<unknown> {
      return transport.get(`${base}/usage`);
    },
    async connect(): Promise<Readiness> {
      return mapReadiness(await transport.post(`${base}/connect`, {}));
    },
    async disconnect(): Promise<void> {
      await transport.post(`${base}/disconnect`, {});
    },
    async updateConfig(settings: Record<string, unknown>): Promise<void> {
      await transport.patch(`${base}/config`, settings);
    },
    async chat(messages: readonly ChatMessage[]): Promise<{ reply: string }> {
      return { reply: text(asRecord(await transport.post(`${base}/chat`, { messages }) ).reply) };
    },
    async generateDraft(conversationId: string, instruction?: string): Promise<Draft> {
      const body = instruction === undefined ? {} : { instruction };
      return mapDraft(await transport.post(`${base}/conversations/${encodeURIComponent(conversationId)}/draft`, body));
    },
    async listDrafts(conversationId?: string, status = 'pending'): Promise<Draft[]> {
      const q = new URLSearchParams({ status });
      if (conversationId !== undefined) q.set('conversation_id', conversationId);
      const w = await transport.get(`${base}/drafts?${q.toString()}`);
      return asList(Array.isArray(w) ? w : asRecord(w).items).map(mapDraft);
    },
    async resolveDraft(id: string, status: string): Promise<void> {
      await transport.post(`${base}/drafts/${encodeURIComponent(id)}/resolve`, { status });
    },
  };
}

export type CopilotService = ReturnType<typeof createCopilotService>;
export const copilotService: CopilotService = createCopilotService();

/** The inbox's own calls to neighbouring endpoints: tickets and a WhatsApp connection's Flows. */
export function createInboxLinks(transport: Transport = api) {
  return {
    async createTicket(input: { title: string; description: string; customerId: string; conversationId: string }): Promise<{ id: string }> {
      const w = asRecord(
        await transport.post('/api/v1/tickets', {
          title: input.title,
          description: input.description,
          customer_id: input.customerId,
          conversation_id: input.conversationId,
          source: 'inbox',
          status: 'open',
          priority: 'normal',
          category: 'general',
          tags: [],
        }),
      );
      return { id: text(w.id) };
    },
    /** A customer the store has not loaded (the customer list holds one page). */
    async getCustomer(id: string): Promise<InboxCustomer> {
      return mapInboxCustomer(await transport.get(`/api/v1/customers/${encodeURIComponent(id)}`));
    },
    async updateCustomer(id: string, body: { display_name: string; primary_phone: string; primary_email: string | null; expected_version?: number }): Promise<InboxCustomer> {
      return mapInboxCustomer(await transport.patch(`/api/v1/customers/${encodeURIComponent(id)}`, body));
    },
    async listFlows(connectionId: string): Promise<Flow[]> {
      const w = await transport.get(`/api/v1/whatsapp/connections/${encodeURIComponent(connectionId)}/flows`);
      return asList(Array.isArray(w) ? w : asRecord(w).items).map(mapFlow);
    },
  };
}

export const inboxLinks = createInboxLinks();
