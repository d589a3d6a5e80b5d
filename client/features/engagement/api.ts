import { api, type Transport } from '../../core/api/transport';
import type {
  Automation,
  AutomationExecution,
  Broadcast,
  BroadcastDraft,
  BroadcastEvent,
  BroadcastFilters,
  BroadcastRecipient,
  DryRunResult,
  MessageTemplate,
  Segment,
  SegmentRule,
} from './model';
import { asList, asRecord, integer, optionalText, text, type WireRecord } from './wire';

function optional<T extends object>(target: T, key: keyof T, value: unknown): void {
  const v = optionalText(value);
  if (v !== undefined) (target as Record<keyof T, unknown>)[key] = v;
}

function stringMap(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(asRecord(value))) out[k] = text(v);
  return out;
}

export function mapBroadcastEvent(wire: unknown): BroadcastEvent {
  const w = asRecord(wire);
  const e: BroadcastEvent = { id: text(w.id), event: text(w.event), createdAt: text(w.created_at) };
  optional(e, 'detail', w.detail);
  optional(e, 'agentId', w.actor_user_id);
  return e;
}

/**
 * One mapping for full records and list summaries. A summary is told apart by its missing
 * timeline; the counts a summary carries (this server adds delivered, read and failed) are
 * read when present.
 */
export function mapBroadcast(wire: unknown): Broadcast {
  const w = asRecord(wire);
  const full = Array.isArray(w.timeline_events);
  const mode = text(w.delivery_mode);
  const b: Broadcast = {
    id: text(w.id),
    name: text(w.name),
    status: text(w.status),
    description: full ? text(w.description) : '',
    channel: full ? text(w.channel) : mode === 'whatsapp_cloud_template' ? 'whatsapp_cloud' : 'whatsapp_mock',
    deliveryMode: mode,
    audienceType: text(w.audience_type),
    customerIds: asList(w.customer_ids ?? w.selected_customer_ids_snapshot).map(text),
    messageBody: full ? text(w.message_body) : '',
    variables: full ? stringMap(w.variable_mappings) : {},
    createdBy: full ? text(w.created_by_user_id) : '',
    createdAt: text(w.created_at),
    updatedAt: text(w.updated_at),
    recipientCount: integer(w.recipient_count),
    eligibleCount: integer(w.eligible_count),
    ineligibleCount: integer(w.ineligible_count),
    sentCount: integer(w.sent_count),
    queuedCount: integer(w.queued_count),
    acceptedCount: integer(w.accepted_count),
    deliveredCount: integer(w.delivered_count),
    readCount: integer(w.read_count),
    failedCount: integer(w.failed_count),
    retryScheduledCount: integer(w.retry_scheduled_count),
    cancelledCount: integer(w.cancelled_count),
    ambiguousCount: integer(w.ambiguous_count),
    activity: asList(w.timeline_events).map(mapBroadcastEvent),
    full,
  };
  optional(b, 'segmentId', w.segment_id);
  optional(b, 'scheduledAt', w.scheduled_at);
  optional(b, 'startedAt', w.started_at);
  optional(b, 'completedAt', w.completed_at);
  if (full) {
    optional(b, 'purpose', w.purpose);
    optional(b, 'templateId', w.template_id);
    optional(b, 'whatsappConnectionId', w.whatsapp_connection_id);
    optional(b, 'providerTemplateId', w.provider_template_id);
    optional(b, 'mediaAssetId', w.media_asset_id);
    optional(b, 'failureReason', w.failure_reason);
    if (w.provider_template_snapshot !== undefined && w.provider_template_snapshot !== null) {
      b.providerTemplateSnapshot = w.provider_template_snapshot;
    }
    b.selectedCustomerIdsSnapshot = asList(w.selected_customer_ids_snapshot).map(text);
  }
  return b;
}

export function mapRecipient(wire: unknown): BroadcastRecipient {
  const w = asRecord(wire);
  const r: BroadcastRecipient = {
    id: text(w.id),
    broadcastId: text(w.broadcast_id),
    customerId: text(w.customer_id),
    status: text(w.status),
    eligibilityStatus: text(w.eligibility_status),
    maskedRecipient: text(w.masked_recipient),
    consentStatusSnapshot: text(w.consent_status_snapshot),
    attemptCount: integer(w.attempt_count),
  };
  optional(r, 'ineligibilityReason', w.ineligibility_reason);
  optional(r, 'providerMessageId', w.provider_message_id);
  optional(r, 'lastErrorCode', w.last_error_code);
  optional(r, 'lastErrorSummary', w.last_error_summary);
  return r;
}

export function broadcastListQuery(f: BroadcastFilters): string {
  const q = new URLSearchParams();
  if (f.status !== 'all' && f.status !== '') q.set('status', f.status);
  if (f.audienceType !== 'all' && f.audienceType !== '') q.set('audience_type', f.audienceType);
  if (f.search !== '') q.set('search', f.search);
  const s = q.toString();
  return s ? `?${s}` : '';
}

export function draftBody(d: BroadcastDraft & { scheduledAt?: string }): WireRecord {
  const body: WireRecord = { name: d.name };
  const put = (key: string, value: unknown) => {
    if (value !== undefined && value !== '') body[key] = value;
  };
  put('description', d.description);
  put('channel', d.channel);
  put('delivery_mode', d.deliveryMode);
  put('purpose', d.purpose);
  put('audience_type', d.audienceType);
  put('segment_id', d.segmentId);
  put('template_id', d.templateId);
  put('whatsapp_connection_id', d.whatsappConnectionId);
  put('provider_template_id', d.providerTemplateId);
  put('media_asset_id', d.mediaAssetId);
  if (Array.isArray(d.customerIds)) body.customer_ids = [...d.customerIds];
  put('message_body', d.messageBody);
  if (d.variables) body.variable_mappings = { ...d.variables };
  put('scheduled_at', d.scheduledAt);
  return body;
}

const bpath = (id: string) => `/api/v1/broadcasts/${encodeURIComponent(id)}`;

export function createBroadcastService(transport: Transport = api) {
  return {
    async list(filters: BroadcastFilters): Promise<{ items: Broadcast[]; total: number }> {
      const w = asRecord(await transport.get(`/api/v1/broadcasts${broadcastListQuery(filters)}`));
      return { items: asList(w.items).map(mapBroadcast), total: integer(w.total) };
    },
    async getById(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.get(bpath(id)));
    },
    async create(draft: BroadcastDraft): Promise<Broadcast> {
      return mapBroadcast(await transport.post('/api/v1/broadcasts', draftBody(draft)));
    },
    async update(id: string, changes: Partial<BroadcastDraft> & { scheduledAt?: string }): Promise<Broadcast> {
      const body = draftBody({ name: '', ...changes } as BroadcastDraft);
      if (changes.name === undefined) delete body.name;
      delete body.channel;
      delete body.delivery_mode;
      delete body.purpose;
      return mapBroadcast(await transport.patch(bpath(id), body));
    },
    async prepare(id: string): Promise<Broadcast> {
      return mapBroadcast(asRecord(await transport.post(`${bpath(id)}/prepare`, { max_preview: 10 })).broadcast);
    },
    async listRecipients(id: string): Promise<BroadcastRecipient[]> {
      return asList(asRecord(await transport.get(`${bpath(id)}/recipients`)).items).map(mapRecipient);
    },
    async startSend(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/send`, {}));
    },
    async completeSend(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/complete-send`, {}));
    },
    async schedule(id: string, time: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/schedule`, { scheduled_at: time }));
    },
    async pause(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/pause`, {}));
    },
    async resume(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/resume`, {}));
    },
    async cancel(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/cancel`, {}));
    },
    async duplicate(id: string): Promise<Broadcast> {
      return mapBroadcast(await transport.post(`${bpath(id)}/duplicate`, {}));
    },
    async delete(id: string): Promise<void> {
      await transport.delete(bpath(id));
    },
  };
}
export type BroadcastService = ReturnType<typeof createBroadcastService>;

export function mapTemplate(wire: unknown): MessageTemplate {
  const w = asRecord(wire);
  return {
    id: text(w.id),
    name: text(w.name),
    body: text(w.body),
    variables: asList(w.variables).map(text),
    category: text(w.category),
    language: text(w.language),
    status: w.is_archived === true ? 'archived' : text(w.status),
    createdAt: text(w.created_at),
    updatedAt: text(w.updated_at),
  };
}

export type TemplateWrite = { name: string; body: string; variables?: string[]; category?: string; language?: string };

const tpath = (id: string) => `/api/v1/templates/${encodeURIComponent(id)}`;

export function createTemplateService(transport: Transport = api) {
  return {
    async list(includeArchived = false): Promise<MessageTemplate[]> {
      const w = await transport.get(`/api/v1/templates${includeArchived ? '?include_archived=true' : ''}`);
      return asList(asRecord(w).items).map(mapTemplate);
    },
    async getById(id: string): Promise<MessageTemplate> {
      return mapTemplate(await transport.get(tpath(id)));
    },
    async create(values: TemplateWrite): Promise<MessageTemplate> {
      const body: WireRecord = {
        name: values.name,
        body: values.body,
        variables: values.variables ?? [],
        category: values.category ?? 'marketing',
      };
      if (values.language !== undefined) body.language = values.language;
      return mapTemplate(await transport.post('/api/v1/templates', body));
    },
    async update(id: string, changes: WireRecord): Promise<MessageTemplate> {
      return mapTemplate(await transport.patch(tpath(id), changes));
    },
    async archive(id: string): Promise<MessageTemplate> {
      return mapTemplate(await transport.post(`${tpath(id)}/archive`, {}));
    },
    async restore(id: string): Promise<MessageTemplate> {
      return mapTemplate(await transport.post(`${tpath(id)}/restore`, {}));
    },
    async duplicate(id: string): Promise<MessageTemplate> {
      return mapTemplate(await transport.post(`${tpath(id)}/duplicate`, {}));
    },
  };
}
export type TemplateService = ReturnType<typeof createTemplateService>;

let ruleCounter = 0;

export function mapSegment(wire: unknown): Segment {
  const w = asRecord(wire);
  const rules: SegmentRule[] = asList(w.rules).map((r) => {
    const rr = asRecord(r);
    ruleCounter += 1;
    return { id: `api-rule-${ruleCounter}`, field: text(rr.field), operator: text(rr.operator), value: text(rr.value) };
  });
  const s: Segment = {
    id: text(w.id),
    name: text(w.name),
    description: text(w.description),
    rules,
    customerIds: [],
    createdAt: text(w.created_at),
    updatedAt: text(w.updated_at),
  };
  if (typeof w.estimated_count === 'number') s.estimatedCount = w.estimated_count;
  return s;
}

export type SegmentWrite = { name?: string; description?: string; rules?: { field: string; operator: string; value: string }[] };

const spath = (id: string) => `/api/v1/segments/${encodeURIComponent(id)}`;

export function createSegmentService(transport: Transport = api) {
  return {
    async list(): Promise<Segment[]> {
      return asList(asRecord(await transport.get('/api/v1/segments')).items).map(mapSegment);
    },
    async getById(id: string): Promise<Segment> {
      return mapSegment(await transport.get(spath(id)));
    },
    async create(values: SegmentWrite): Promise<Segment> {
      return mapSegment(
        await transport.post('/api/v1/segments', {
          name: values.name ?? '',
          description: values.description ?? '',
          rules: values.rules ?? [],
        }),
      );
    },
    async update(id: string, changes: SegmentWrite): Promise<Segment> {
      return mapSegment(await transport.patch(spath(id), { ...changes }));
    },
    async delete(id: string): Promise<void> {
      await transport.delete(spath(id));
    },
  };
}
export type SegmentService = ReturnType<typeof createSegmentService>;

export function mapDryRun(wire: unknown): DryRunResult {
  const w = asRecord(wire);
  return {
    matched: w.matched === true,
    actions_would_execute: asList(w.actions_would_execute).map(text),
    validation_errors: asList(w.validation_errors).map(text),
  };
}

export function mapAutomation(wire: unknown): Automation {
  const w = asRecord(wire);
  const a: Automation = {
    id: text(w.id),
    name: text(w.name),
    description: text(w.description),
    status: text(w.status),
    trigger_type: text(w.trigger_type),
    updated_at: text(w.updated_at),
  };
  optional(a, 'last_error_summary', w.last_error_summary);
  return a;
}

export function mapExecution(wire: unknown): AutomationExecution {
  const w = asRecord(wire);
  const e: AutomationExecution = { id: text(w.id), status: text(w.status), started_at: text(w.started_at) };
  optional(e, 'safe_error_summary', w.safe_error_summary);
  optional(e, 'finished_at', w.finished_at);
  return e;
}

export type AutomationQuery = { q: string; status: string; trigger: string; page: number; pageSize: number };

export function automationListQuery(q: AutomationQuery): string {
  const p = new URLSearchParams();
  if (q.q) p.set('q', q.q);
  if (q.status) p.set('status', q.status);
  if (q.trigger) p.set('trigger_type', q.trigger);
  p.set('page', String(q.page));
  p.set('page_size', String(q.pageSize));
  return p.toString();
}

const apath = (id: string) => `/api/v1/automations/${encodeURIComponent(id)}`;

export function createAutomationService(transport: Transport = api) {
  return {
    async list(query: string): Promise<{ items: Automation[]; total: number }> {
      const w = asRecord(await transport.get(`/api/v1/automations${query ? `?${query}` : ''}`));
      return { items: asList(w.items).map(mapAutomation), total: integer(w.total) };
    },
    async create(rule: { name: string; description: string; trigger_type: string }): Promise<Automation> {
      return mapAutomation(
        await transport.post('/api/v1/automations', { ...rule, actions: [{ type: 'write_audit_event', params: {} }] }),
      );
    },
    async setStatus(id: string, status: 'enabled' | 'disabled'): Promise<Automation> {
      return mapAutomation(await transport.post(`${apath(id)}/status`, { status }));
    },
    async dryRun(id: string): Promise<DryRunResult> {
      return mapDryRun(await transport.post(`${apath(id)}/dry-run`, { trigger_event: {} }));
    },
    async executions(id: string): Promise<AutomationExecution[]> {
      return asList(asRecord(await transport.get(`${apath(id)}/executions`)).items).map(mapExecution);
    },
    async delete(id: string): Promise<void> {
      await transport.delete(apath(id));
    },
  };
}
export type AutomationService = ReturnType<typeof createAutomationService>;

export const broadcastService = createBroadcastService();
export const templateService = createTemplateService();
export const segmentService = createSegmentService();
export const automationService = createAutomationService();
