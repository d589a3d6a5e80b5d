import { api, type Transport } from '../../core/api/transport';
import { platformQuery } from './api';
import { asList, asRecord, count, flag, optionalText, text } from './wire';

export type ChannelKind = 'whatsapp' | 'instagram' | 'facebook';
export const CHANNEL_KINDS: readonly ChannelKind[] = ['whatsapp', 'instagram', 'facebook'];
export const CONNECTION_STATUSES = ['draft', 'configured', 'pending', 'verified', 'active', 'error', 'disabled'] as const;
export const EVENT_OUTCOMES = ['processed', 'failed', 'skipped', 'pending'] as const;
export type EventOutcome = (typeof EVENT_OUTCOMES)[number];
type BadgeTone = 'success' | 'error' | 'warning' | 'info' | 'neutral';

export type ChannelConnection = {
  id: string;
  workspaceName: string;
  workspaceSlug: string;
  channel: string;
  displayName: string;
  phoneNumber?: string;
  igUsername?: string;
  facebookPageName?: string;
  status: string;
  messageCountInbound: number;
  messageCountOutbound: number;
  lastErrorCode?: string;
  failedAttemptCount: number;
  lastMessageAt?: string;
};

export type ProviderError = { id: string; attemptedAt?: string; errorCode?: string; errorSummary?: string };

export type ChannelDetail = ChannelConnection & {
  environment?: string;
  phoneNumberId?: string;
  wabaId?: string;
  igUserId?: string;
  facebookPageId?: string;
  pageUsername?: string;
  lastErrorDetail?: string;
  recentProviderErrors: ProviderError[];
};

export type ChannelSummary = Record<ChannelKind, { total: number; workspacesConnected: number; errors: number }>;

export type WhatsAppTemplate = {
  id: string;
  workspaceName: string;
  workspaceSlug: string;
  name: string;
  connectionDisplayName: string;
  language: string;
  category: string;
  status: string;
  qualityRating?: string;
  bodyText: string;
};

export type TemplateSummary = {
  total: number;
  workspacesWithTemplates: number;
  active: number;
  byStatus: Record<string, number>;
  byCategory: Record<string, number>;
  byQualityRating: Record<string, number>;
};

export type WebhookEvent = {
  id: string;
  workspaceName?: string;
  workspaceSlug?: string;
  channel: string;
  eventType: string;
  wamid?: string;
  eventKey?: string;
  processingError?: string;
  skipped: boolean;
  processed: boolean;
  statusValue?: string;
  createdAt?: string;
};

export type WebhookSummary = { totalEvents: number; totalDeliveries: number; failedEvents: number; failedDeliveries: number; unresolvedDeliveries: number };

function counts(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(asRecord(value))) out[k] = count(v);
  return out;
}

export function mapConnection(value: unknown): ChannelConnection {
  const w = asRecord(value);
  return {
    id: text(w.id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    channel: text(w.channel),
    displayName: text(w.display_name),
    phoneNumber: optionalText(w.phone_number),
    igUsername: optionalText(w.ig_username),
    facebookPageName: optionalText(w.facebook_page_name),
    status: text(w.status),
    messageCountInbound: count(w.message_count_inbound),
    messageCountOutbound: count(w.message_count_outbound),
    lastErrorCode: optionalText(w.last_error_code),
    failedAttemptCount: count(w.failed_attempt_count),
    lastMessageAt: optionalText(w.last_message_at),
  };
}

export function mapChannelDetail(value: unknown): ChannelDetail {
  const w = asRecord(value);
  return {
    ...mapConnection(value),
    environment: optionalText(w.environment),
    phoneNumberId: optionalText(w.phone_number_id),
    wabaId: optionalText(w.waba_id),
    igUserId: optionalText(w.ig_user_id),
    facebookPageId: optionalText(w.facebook_page_id),
    pageUsername: optionalText(w.page_username),
    lastErrorDetail: optionalText(w.last_error_detail),
    recentProviderErrors: asList(w.recent_provider_errors).map((e) => {
      const r = asRecord(e);
      return { id: text(r.id), attemptedAt: optionalText(r.attempted_at), errorCode: optionalText(r.error_code), errorSummary: optionalText(r.error_summary) };
    }),
  };
}

export function mapTemplate(value: unknown): WhatsAppTemplate {
  const w = asRecord(value);
  return {
    id: text(w.id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    name: text(w.name),
    connectionDisplayName: text(w.connection_display_name),
    language: text(w.language),
    category: text(w.category),
    status: text(w.status),
    qualityRating: optionalText(w.quality_rating),
    bodyText: text(w.body_text),
  };
}

export function mapWebhookEvent(value: unknown): WebhookEvent {
  const w = asRecord(value);
  return {
    id: text(w.id),
    workspaceName: optionalText(w.workspace_name),
    workspaceSlug: optionalText(w.workspace_slug),
    channel: text(w.channel) || 'unknown',
    eventType: text(w.event_type),
    wamid: optionalText(w.wamid),
    eventKey: optionalText(w.event_key),
    processingError: optionalText(w.processing_error),
    skipped: flag(w.skipped),
    processed: flag(w.processed),
    statusValue: optionalText(w.status_value),
    createdAt: optionalText(w.created_at),
  };
}

/** A processing error wins over every other mark. */
export function eventOutcome(e: Pick<WebhookEvent, 'processingError' | 'skipped' | 'processed'>): EventOutcome {
  if (e.processingError) return 'failed';
  if (e.skipped) return 'skipped';
  if (e.processed) return 'processed';
  return 'pending';
}

export function outcomeTone(outcome: EventOutcome): BadgeTone {
  return outcome === 'processed' ? 'success' : outcome === 'failed' ? 'error' : outcome === 'skipped' ? 'warning' : 'neutral';
}

export function eventDetail(e: WebhookEvent): string {
  if (e.processingError) return e.processingError;
  if (e.statusValue) return `status: ${e.statusValue}`;
  return 'None';
}

/** The identifier shown under a connection's display name. */
export function connectionIdentifier(c: ChannelConnection): string {
  if (c.channel === 'whatsapp') return c.phoneNumber ?? 'No phone number';
  if (c.channel === 'instagram') return c.igUsername ?? 'No username';
  return c.facebookPageName ?? 'No page name';
}

export function channelTone(channel: string): BadgeTone {
  return channel === 'whatsapp' ? 'success' : channel === 'instagram' ? 'info' : 'neutral';
}

export function templateStatusTone(status: string): BadgeTone {
  const s = status.toUpperCase();
  if (s === 'APPROVED') return 'success';
  if (s === 'REJECTED' || s === 'DISABLED') return 'error';
  if (s === 'PENDING') return 'warning';
  return 'neutral';
}

export function qualityTone(rating: string | undefined): BadgeTone {
  const r = (rating ?? '').toUpperCase();
  return r === 'GREEN' ? 'success' : r === 'RED' ? 'error' : r === 'YELLOW' ? 'warning' : 'neutral';
}

const BASE = '/api/v1/platform-admin/channels';
const enc = encodeURIComponent;

export type Paging = { search: string; limit: number; offset: number };
export type ConnectionQuery = Paging & { channel: string; status: string };
export type TemplateQuery = Paging & { status: string; category: string };
export type WebhookQuery = Paging & { channel: string; status: string };

export function createChannelsService(transport: Transport = api) {
  const get = (path: string) => transport.get<unknown>(`${BASE}${path}`);
  const page = <T>(wire: unknown, map: (v: unknown) => T) => ({ items: asList(asRecord(wire).items).map(map), total: count(asRecord(wire).total) });
  const query = (q: Record<string, string | number>) => platformQuery({ ...q, search: String(q.search ?? '').trim() });
  return {
    getChannelsSummary: async (): Promise<ChannelSummary> => {
      const w = asRecord(await get('/summary'));
      const one = (k: ChannelKind) => {
        const r = asRecord(w[k]);
        return { total: count(r.total), workspacesConnected: count(r.workspaces_connected), errors: count(r.errors) };
      };
      return { whatsapp: one('whatsapp'), instagram: one('instagram'), facebook: one('facebook') };
    },
    listChannels: async (q: ConnectionQuery) => page(await get(query(q)), mapConnection),
    getChannelDetail: async (channel: string, id: string) => mapChannelDetail(await get(`/${enc(channel)}/${enc(id)}`)),
    getWhatsAppTemplatesSummary: async (): Promise<TemplateSummary> => {
      const w = asRecord(await get('/whatsapp/templates/summary'));
      return {
        total: count(w.total),
        workspacesWithTemplates: count(w.workspaces_with_templates),
        active: count(w.active),
        byStatus: counts(w.by_status),
        byCategory: counts(w.by_category),
        byQualityRating: counts(w.by_quality_rating),
      };
    },
    listWhatsAppTemplates: async (q: TemplateQuery) => page(await get(`/whatsapp/templates${query(q)}`), mapTemplate),
    getWebhookEventsSummary: async (): Promise<WebhookSummary> => {
      const w = asRecord(await get('/webhooks/summary'));
      return {
        totalEvents: count(w.total_events),
        totalDeliveries: count(w.total_deliveries),
        failedEvents: count(w.failed_events),
        failedDeliveries: count(w.failed_deliveries),
        unresolvedDeliveries: count(w.unresolved_deliveries),
      };
    },
    listWebhookEvents: async (q: WebhookQuery) => page(await get(`/webhooks${query(q)}`), mapWebhookEvent),
  };
}

export type ChannelsService = ReturnType<typeof createChannelsService>;
export const channelsService: ChannelsService = createChannelsService();

export function connectionStatusTone(status: string): BadgeTone {
  return status === 'active' ? 'success' : status === 'error' ? 'error' : 'neutral';
}
