export type ConversationStatus = 'open' | 'pending' | 'resolved';

export type Conversation = {
  id: string;
  customerId: string;
  status: string;
  assignment: { agentId?: string };
  lastMessagePreview: string;
  lastMessageAt: string;
  unreadCount: number;
  createdAt: string;
  whatsappConnectionId?: string;
  instagramConnectionId?: string;
  facebookPageConnectionId?: string;
  channel: string;
  /** The server's name for the customer, for rows whose customer record is not loaded. */
  customerName?: string;
};

export type MessageDirection = 'outgoing' | 'incoming' | 'system';
export type MessageStatus = 'sending' | 'sent' | 'delivered' | 'read' | 'failed';

export type Message = {
  id: string;
  conversationId: string;
  customerId: string;
  direction: MessageDirection;
  type: string;
  body: string;
  createdAt: string;
  senderId?: string;
  status: MessageStatus;
  simulated: boolean;
  failedReason?: string;
  interactiveType?: string;
  interactiveReplyId?: string;
  interactiveTitle?: string;
  interactiveDescription?: string;
  interactivePayload?: Record<string, unknown>;
  attachmentName?: string;
};

export type ConversationFilter = 'all' | 'open' | 'pending' | 'resolved' | 'unread' | 'mine' | 'unassigned';

export type ConversationFilters = { search: string; filter: ConversationFilter };

export const DEFAULT_CONVERSATION_FILTERS: ConversationFilters = { search: '', filter: 'all' };

export const FILTER_BUTTONS: readonly (readonly [string, ConversationFilter])[] = [
  ['All', 'all'],
  ['Mine', 'mine'],
  ['Unread', 'unread'],
  ['Unassigned', 'unassigned'],
  ['Open', 'open'],
  ['Pending', 'pending'],
  ['Resolved', 'resolved'],
];

export type MessagePage = { items: Message[]; hasMore: boolean; nextCursor?: string };

export type MediaType = 'image' | 'audio' | 'video' | 'document';

export type Draft = { id: string; body: string };

export type Flow = { id: string; name: string; status: string };

export type Readiness = {
  configured: boolean;
  enabled: boolean;
  status: string;
  message: string;
  providerType?: string;
  modelName?: string;
  lastErrorSummary?: string;
  piiRedactionEnabled: boolean;
  retentionDays: number | null;
  lastCheckedAt?: string;
  automaticSendEnabled?: boolean;
};

export type ChatMessage = { role: 'user' | 'assistant'; content: string };
