import { api, type Transport } from '../../core/api/transport';
import { asList, asRecord, integer, text } from './wire';

/**
 * What the composer reads from other families: WhatsApp connections and their provider
 * templates, media assets, consent, and the customers offered for a hand-picked audience.
 * The WhatsApp family is served once the channel connections land on the server; until then
 * these calls fail and the composer shows its "WhatsApp unavailable" notice.
 */
export type Connection = { id: string; displayName: string; status: string };
export type ProviderTemplate = {
  id: string;
  name: string;
  language: string;
  category: string;
  bodyText: string;
  variableSchema: string[];
  requiredMediaType?: string;
};
export type MediaAsset = {
  id: string;
  safeFilename?: string;
  originalFilename?: string;
  contentType?: string;
  mediaType: string;
  sizeBytes?: number;
};
export type PickableCustomer = { id: string; name: string; phone: string };

export function mapProviderTemplate(wire: unknown): ProviderTemplate {
  const w = asRecord(wire);
  const t: ProviderTemplate = {
    id: text(w.id),
    name: text(w.name),
    language: text(w.language),
    category: text(w.category),
    bodyText: text(w.body_text),
    variableSchema: asList(w.variable_schema).map((v) => (typeof v === 'string' ? v : text(asRecord(v).name))),
  };
  if (typeof w.required_media_type === 'string' && w.required_media_type) t.requiredMediaType = w.required_media_type;
  return t;
}

export function assetSize(bytes?: number): string {
  if (bytes === undefined) return 'unknown size';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function assetOptionText(a: MediaAsset): string {
  return `${a.safeFilename || a.originalFilename || a.id} (${a.contentType || a.mediaType}, ${assetSize(a.sizeBytes)})`;
}

export function createChannelService(transport: Transport = api) {
  return {
    async connections(): Promise<Connection[]> {
      const w = await transport.get('/api/v1/whatsapp/connections');
      const list = Array.isArray(w) ? w : asList(asRecord(w).items);
      return list.map((c) => {
        const r = asRecord(c);
        return { id: text(r.id), displayName: text(r.display_name) || text(r.id), status: text(r.status) };
      });
    },
    async templates(connectionId: string): Promise<ProviderTemplate[]> {
      const w = await transport.get(`/api/v1/whatsapp/connections/${encodeURIComponent(connectionId)}/templates?supported_only=true`);
      return (Array.isArray(w) ? w : asList(asRecord(w).items)).map(mapProviderTemplate);
    },
    async media(mediaType: string): Promise<MediaAsset[]> {
      const q = new URLSearchParams({ media_type: mediaType, ready_only: 'true', limit: '50' });
      const w = await transport.get(`/api/v1/media?${q.toString()}`);
      return (Array.isArray(w) ? w : asList(asRecord(w).items)).map((m) => {
        const r = asRecord(m);
        const a: MediaAsset = { id: text(r.id), mediaType: text(r.media_type) };
        if (r.safe_filename) a.safeFilename = text(r.safe_filename);
        if (r.original_filename) a.originalFilename = text(r.original_filename);
        if (r.content_type) a.contentType = text(r.content_type);
        if (typeof r.size_bytes === 'number') a.sizeBytes = integer(r.size_bytes);
        return a;
      });
    },
    async recordConsent(customerId: string, purpose: string): Promise<void> {
      await transport.put('/api/v1/whatsapp/consents', {
        customer_id: customerId,
        purpose,
        status: 'opted_in',
        source: 'desktop_campaign_create',
      });
    },
    async customers(): Promise<PickableCustomer[]> {
      const w = asRecord(await transport.get('/api/v1/customers?page=1&page_size=100'));
      return asList(w.items).map((c) => {
        const r = asRecord(c);
        return { id: text(r.id), name: text(r.display_name) || text(r.primary_phone), phone: text(r.primary_phone) };
      });
    },
  };
}

export type ChannelService = ReturnType<typeof createChannelService>;
export const channelService = createChannelService();
