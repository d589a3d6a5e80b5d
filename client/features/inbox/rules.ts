import type { Conversation, ConversationFilters, MediaType, Message, MessagePage } from './model';

/** Message merge: the conversation's messages are replaced by the answer; others stay. */
export function mergeMessages(current: readonly Message[], conversationId: string, received: readonly Message[]): Message[] {
  return [...current.filter((m) => m.conversationId !== conversationId), ...received];
}

/**
 * Merges the newest page of a thread. Earlier pages already loaded by scrolling back stay when
 * the page does not reach back to them, so a reload does not throw away what the reader scrolled to.
 * Answers whether such earlier messages were kept.
 */
export function mergeNewestPage(current: readonly Message[], conversationId: string, page: MessagePage): { messages: Message[]; keptOlder: boolean } {
  const oldest = page.items.reduce<string | undefined>((min, m) => (min === undefined || m.createdAt < min ? m.createdAt : min), undefined);
  const received = new Set(page.items.map((m) => m.id));
  const older =
    page.hasMore && oldest !== undefined
      ? current.filter((m) => m.conversationId === conversationId && !received.has(m.id) && m.createdAt <= oldest)
      : [];
  return { messages: [...mergeMessages(current, conversationId, older), ...page.items], keptOlder: older.length > 0 };
}

/** Prepends an earlier page of a thread; messages already held are not repeated. */
export function mergeOlderPage(current: readonly Message[], received: readonly Message[]): Message[] {
  const held = new Set(current.map((m) => m.id));
  return [...received.filter((m) => !held.has(m.id)), ...current];
}

/** The entry with the same id is replaced, in place; the list keeps its order. */
export function replaceById<T extends { id: string }>(list: readonly T[], record: T): T[] {
  return list.map((entry) => (entry.id === record.id ? record : entry));
}

export function sortThread(messages: readonly Message[]): Message[] {
  return [...messages].sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}

/** The list query, in the documented order: search, the filter's key, then limit and offset. */
export function conversationListQuery(filters: ConversationFilters, limit = 40, offset = 0): string {
  const q = new URLSearchParams();
  if (filters.search !== '') q.set('search', filters.search);
  const f = filters.filter;
  if (f === 'open' || f === 'pending' || f === 'resolved') q.set('status', f);
  else if (f === 'unread') q.set('unread_only', 'true');
  else if (f === 'mine') q.set('assigned_only', 'true');
  else if (f === 'unassigned') q.set('unassigned', 'true');
  q.set('limit', String(limit));
  q.set('offset', String(offset));
  return q.toString();
}

export function mediaTypeOf(contentType: string): MediaType {
  if (contentType.startsWith('image/')) return 'image';
  if (contentType.startsWith('audio/')) return 'audio';
  if (contentType.startsWith('video/')) return 'video';
  return 'document';
}

/** Sending availability of a conversation's channel (notes never depend on it). */
export function canSendOn(conversation: Pick<Conversation, 'channel' | 'facebookPageConnectionId' | 'instagramConnectionId'>): boolean {
  switch (conversation.channel) {
    case 'facebook_page':
      return conversation.facebookPageConnectionId !== undefined;
    case 'instagram_dm':
      return conversation.instagramConnectionId !== undefined;
    case 'whatsapp_cloud':
    case 'whatsapp_mock':
      return true;
    default:
      return false;
  }
}

export const AVATAR_COLOURS = ['#1a6b4a', '#2d5a8e', '#7b3f6e', '#5a3e1b', '#1b4f72', '#2c6b47', '#6b4226', '#1a5276', '#7d3c98', '#1f618d'] as const;

/** h ← c + ((h | 0) << 5 wrapped to 32 bits) − h, per UTF-16 code unit; colour at |h| mod 10. */
export function avatarColour(value: string): string {
  let h = 0;
  for (let i = 0; i < value.length; i += 1) {
    h = value.charCodeAt(i) + ((h | 0) << 5) - h;
  }
  return AVATAR_COLOURS[Math.abs(h) % 10] ?? AVATAR_COLOURS[0];
}

const failureRules: readonly (readonly [readonly string[], string])[] = [
  [['config'], 'Configuration error'],
  [['recipient', 'phone', 'opt'], 'Recipient error'],
  [['template'], 'Template error'],
  [['rate', 'limit'], 'Rate limited'],
  [['provider', 'reject'], 'Provider rejected'],
  [['network', 'timeout'], 'Network error'],
  [['simulated', 'simulation'], 'Simulated failure (demo)'],
];

export function failureCategory(reason: string): string {
  const low = reason.toLowerCase();
  for (const [words, label] of failureRules) {
    if (words.some((w) => low.includes(w))) return label;
  }
  return 'Unknown failure';
}

export function messageKindLabel(message: Pick<Message, 'type' | 'interactiveType'>): string | undefined {
  if (message.type === 'interactive') {
    switch (message.interactiveType) {
      case 'nfm_reply':
        return 'Flow response';
      case 'flow':
        return 'Flow';
      case 'list_reply':
        return 'List reply';
      default:
        return 'Quick reply';
    }
  }
  const attachments: Record<string, string> = {
    image: 'Image attachment',
    document: 'Document attachment',
    audio: 'Audio attachment',
    video: 'Video attachment',
  };
  return attachments[message.type];
}

export function messageStatusLabel(message: Pick<Message, 'direction' | 'status'>): string {
  return message.direction === 'incoming' ? 'received' : message.status || 'sent';
}

export type ChannelCopy = {
  badge?: string;
  badgeShort?: string;
  notice: string;
  textareaName: string;
  placeholder: string;
  unavailableTooltip: string;
};

export function channelCopy(channel: string): ChannelCopy {
  if (channel === 'facebook_page') {
    return {
      badge: 'Facebook Messenger',
      badgeShort: 'FB',
      notice: 'Facebook Messenger sending is not available for this conversation.',
      textareaName: 'Write a Facebook Messenger reply',
      placeholder: 'Write a Facebook Messenger reply…',
      unavailableTooltip: 'Facebook Messenger sending is unavailable for this conversation',
    };
  }
  if (channel === 'instagram_dm') {
    return {
      badge: 'Instagram',
      notice: 'Instagram DM sending is not available for this conversation.',
      textareaName: 'Write an Instagram DM reply',
      placeholder: 'Write an Instagram DM reply…',
      unavailableTooltip: 'Instagram DM sending is unavailable for this conversation',
    };
  }
  const whatsapp = channel === 'whatsapp_cloud' || channel === 'whatsapp_mock';
  return {
    ...(whatsapp ? { badge: 'WhatsApp' } : {}),
    notice: 'Live WhatsApp sending is disabled.',
    textareaName: 'Write a WhatsApp reply (sending disabled)',
    placeholder: 'Write a WhatsApp reply…',
    unavailableTooltip: 'Live sending is disabled (META_LIVE_MODE=false)',
  };
}

export type PanelWidth = { key: string; fallback: number; min: number; max: number; label: string };

export const LIST_PANEL: PanelWidth = { key: 'quorvia-inbox-list-width', fallback: 320, min: 260, max: 420, label: 'Resize conversation list panel' };
export const CONTEXT_PANEL: PanelWidth = { key: 'quorvia-inbox-context-width', fallback: 300, min: 260, max: 420, label: 'Resize customer context panel' };

export function clampWidth(panel: PanelWidth, value: number): number {
  return Math.min(panel.max, Math.max(panel.min, value));
}

/** The stored width: a decimal number text; anything else reads as the default. */
export function readWidth(panel: PanelWidth, stored: string | null): number {
  const value = stored === null || stored.trim() === '' ? Number.NaN : Number(stored);
  return clampWidth(panel, Number.isFinite(value) ? value : panel.fallback);
}

/** The width a key press on the separator sets, or undefined for keys it ignores. */
export function widthAfterKey(panel: PanelWidth, current: number, key: string, shift: boolean, grows: 'right' | 'left' = 'right'): number | undefined {
  const step = shift ? 64 : 16;
  const sign = grows === 'right' ? 1 : -1;
  switch (key) {
    case 'ArrowLeft':
      return clampWidth(panel, current - sign * step);
    case 'ArrowRight':
      return clampWidth(panel, current + sign * step);
    case 'Home':
      return panel.min;
    case 'End':
      return panel.max;
    default:
      return undefined;
  }
}

export const READINESS_TONES: Readonly<Record<string, string>> = {
  ready: 'active',
  verified: 'success',
  configured: 'in_progress',
  disabled: 'disabled',
  error: 'error',
  rate_limited: 'warning',
};

export function readinessTone(status: string): string {
  return READINESS_TONES[status] ?? 'neutral';
}

/** The server refuses longer messages; the composer keeps such a text and says so instead of sending. */
export const MAX_MESSAGE_CHARS = 4096;
