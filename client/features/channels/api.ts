import { api, type Transport } from '../../core/api/transport';
import { isApiError } from '../../core/api/apiError';
import type {
  ConsentInput,
  FlowKeyPair,
  InstagramConnection,
  MediaAsset,
  MediaType,
  ProviderTemplate,
  WhatsAppConnection,
  WhatsAppFlow,
} from './model';
import { asList, asRecord, items, optionalText, text } from './wire';

export function mapWhatsAppConnection(wire: unknown): WhatsAppConnection {
  const w = asRecord(wire);
  const c: WhatsAppConnection = {
    id: text(w.id),
    displayName: text(w.display_name),
    environment: text(w.environment),
    status: text(w.status),
    hasAccessToken: w.has_access_token === true,
  };
  const optional = {
    wabaId: w.waba_id,
    phoneNumberId: w.phone_number_id,
    phoneNumber: w.phone_number,
    verifiedBusinessName: w.verified_business_name,
    verifiedAt: w.verified_at,
    subscriptionStatus: w.subscription_status,
    subscribedAt: w.subscribed_at,
    activatedAt: w.activated_at,
    lastErrorCode: w.last_error_code,
    lastErrorDetail: w.last_error_detail,
  } as const;
  for (const [key, value] of Object.entries(optional)) {
    const v = optionalText(value);
    if (v !== undefined) c[key as keyof typeof optional] = v;
  }
  return c;
}

export function mapInstagramConnection(wire: unknown): InstagramConnection {
  const w = asRecord(wire);
  const c: InstagramConnection = {
    id: text(w.id),
    displayName: text(w.display_name),
    environment: text(w.environment),
    status: text(w.status),
    hasAccessToken: w.has_access_token === true,
  };
  const optional = {
    igUserId: w.ig_user_id,
    igUsername: w.ig_username,
    lastErrorCode: w.last_error_code,
    lastErrorDetail: w.last_error_detail,
  } as const;
  for (const [key, value] of Object.entries(optional)) {
    const v = optionalText(value);
    if (v !== undefined) c[key as keyof typeof optional] = v;
  }
  return c;
}

export function mapProviderTemplate(wire: unknown): ProviderTemplate {
  const w = asRecord(wire);
  const t: ProviderTemplate = {
    id: text(w.id),
    name: text(w.name),
    language: text(w.language),
    category: text(w.category),
    status: text(w.status),
    bodyText: text(w.body_text),
    variableSchema: asList(w.variable_schema).map(text),
  };
  const media = optionalText(w.required_media_type);
  if (media !== undefined) t.requiredMediaType = media;
  return t;
}

export function mapFlow(wire: unknown): WhatsAppFlow {
  const w = asRecord(wire);
  const f: WhatsAppFlow = { id: text(w.id), name: text(w.name), status: text(w.status) };
  const error = optionalText(w.last_error_summary);
  if (error !== undefined) f.lastErrorSummary = error;
  return f;
}

export function mapFlowKeyPair(wire: unknown): FlowKeyPair {
  const uploaded = optionalText(asRecord(wire).uploaded_to_meta_at);
  return uploaded === undefined ? {} : { uploadedToMetaAt: uploaded };
}

export function mapMediaAsset(wire: unknown): MediaAsset {
  const w = asRecord(wire);
  return {
    id: text(w.id),
    safeFilename: text(w.safe_filename),
    originalFilename: text(w.original_filename),
    contentType: text(w.content_type),
    mediaType: text(w.media_type),
    byteSize: typeof w.byte_size === 'number' ? w.byte_size : 0,
  };
}

export type WhatsAppConnectionBody = {
  display_name?: string;
  environment?: string;
  waba_id?: string;
  phone_number_id?: string;
  phone_number?: string;
};

export type InstagramConnectionBody = {
  display_name?: string;
  environment?: string;
  ig_user_id?: string;
  ig_username?: string;
};

const wa = (id: string) => `/api/v1/whatsapp/connections/${encodeURIComponent(id)}`;
const ig = (id: string) => `/api/v1/instagram/connections/${encodeURIComponent(id)}`;
const flowPath = (id: string, flowId: string) => `${wa(id)}/flows/${encodeURIComponent(flowId)}`;

export function createWhatsAppService(t: Transport = api) {
  return {
    async listConnections(): Promise<WhatsAppConnection[]> {
      return items(await t.get('/api/v1/whatsapp/connections')).map(mapWhatsAppConnection);
    },
    async getConnection(id: string): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.get(wa(id)));
    },
    async createConnection(body: { display_name: string; environment: string }): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.post('/api/v1/whatsapp/connections', body));
    },
    async updateConnection(id: string, body: WhatsAppConnectionBody): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.patch(wa(id), body));
    },
    async setAccessToken(id: string, body: { access_token: string }): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.post(`${wa(id)}/token`, body));
    },
    async setConnectionStatus(id: string, body: { status: string }): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.post(`${wa(id)}/status`, body));
    },
    async verifyConnection(id: string): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.post(`${wa(id)}/verify`, {}));
    },
    async subscribeConnection(id: string): Promise<WhatsAppConnection> {
      return mapWhatsAppConnection(await t.post(`${wa(id)}/subscribe`, {}));
    },
    async deleteConnection(id: string): Promise<void> {
      await t.delete(wa(id));
    },
    async syncTemplates(id: string): Promise<void> {
      await t.post(`${wa(id)}/templates/sync`, {});
    },
    async listTemplates(id: string, supportedOnly = false): Promise<ProviderTemplate[]> {
      const query = supportedOnly ? '?supported_only=true' : '';
      return items(await t.get(`${wa(id)}/templates${query}`)).map(mapProviderTemplate);
    },
    async upsertConsent(input: ConsentInput): Promise<void> {
      await t.put('/api/v1/whatsapp/consents', {
        customer_id: input.customerId,
        purpose: input.purpose,
        status: input.status,
        source: input.source,
      });
    },
    async listFlows(id: string): Promise<WhatsAppFlow[]> {
      return items(await t.get(`${wa(id)}/flows`)).map(mapFlow);
    },
    async createFlow(id: string, body: { name: string }): Promise<WhatsAppFlow> {
      return mapFlow(await t.post(`${wa(id)}/flows`, body));
    },
    async getFlow(id: string, flowId: string): Promise<WhatsAppFlow> {
      return mapFlow(await t.get(flowPath(id, flowId)));
    },
    async updateFlow(id: string, flowId: string, body: { name?: string }): Promise<WhatsAppFlow> {
      return mapFlow(await t.patch(flowPath(id, flowId), body));
    },
    async publishFlow(id: string, flowId: string): Promise<WhatsAppFlow> {
      return mapFlow(await t.post(`${flowPath(id, flowId)}/publish`, {}));
    },
    async deprecateFlow(id: string, flowId: string): Promise<WhatsAppFlow> {
      return mapFlow(await t.post(`${flowPath(id, flowId)}/deprecate`, {}));
    },
    async generateFlowKeyPair(id: string): Promise<FlowKeyPair> {
      return mapFlowKeyPair(await t.post(`${wa(id)}/flows/keypair`, {}));
    },
    /** Nothing when no key pair has been generated yet (404); other failures are passed on. */
    async getFlowKeyPair(id: string): Promise<FlowKeyPair | undefined> {
      try {
        return mapFlowKeyPair(await t.get(`${wa(id)}/flows/keypair`));
      } catch (e) {
        if (isApiError(e) && e.status === 404) return undefined;
        throw e;
      }
    },
  };
}

export function createInstagramService(t: Transport = api) {
  return {
    async connectInstagram(): Promise<{ authorizationUrl: string }> {
      return { authorizationUrl: text(asRecord(await t.get('/api/v1/instagram/oauth/connect')).authorization_url) };
    },
    async listConnections(): Promise<InstagramConnection[]> {
      return items(await t.get('/api/v1/instagram/connections')).map(mapInstagramConnection);
    },
    async getConnection(id: string): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.get(ig(id)));
    },
    async createConnection(body: { display_name: string; environment: string }): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.post('/api/v1/instagram/connections', body));
    },
    async updateConnection(id: string, body: InstagramConnectionBody): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.patch(ig(id), body));
    },
    async setAccessToken(id: string, body: { access_token: string }): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.post(`${ig(id)}/token`, body));
    },
    async setConnectionStatus(id: string, body: { status: string }): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.post(`${ig(id)}/status`, body));
    },
    async verifyConnection(id: string): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.post(`${ig(id)}/verify`, {}));
    },
    async activateConnection(id: string): Promise<InstagramConnection> {
      return mapInstagramConnection(await t.post(`${ig(id)}/activate`, {}));
    },
    async deleteConnection(id: string): Promise<void> {
      await t.delete(ig(id));
    },
  };
}

export type MediaQuery = { mediaType?: MediaType | string; readyOnly?: boolean; limit?: number };

/** The query of a media list: each parameter only when given, in a fixed order. */
export function mediaQuery({ mediaType, readyOnly, limit }: MediaQuery): string {
  const params = new URLSearchParams();
  if (mediaType !== undefined) params.set('media_type', mediaType);
  if (readyOnly !== undefined) params.set('ready_only', readyOnly ? 'true' : 'false');
  if (limit !== undefined) params.set('limit', String(limit));
  const q = params.toString();
  return q === '' ? '' : `?${q}`;
}

export function createMediaService(t: Transport = api) {
  return {
    async listMediaAssets(query: MediaQuery = {}): Promise<MediaAsset[]> {
      return items(await t.get(`/api/v1/media${mediaQuery(query)}`)).map(mapMediaAsset);
    },
  };
}

export const whatsappService = createWhatsAppService();
export const instagramService = createInstagramService();
export const mediaService = createMediaService();
export type WhatsAppService = ReturnType<typeof createWhatsAppService>;
export type InstagramService = ReturnType<typeof createInstagramService>;
