import {
  labelOf,
  RULE_FIELDS,
  RULE_OPERATORS,
  type Broadcast,
  type BroadcastDraft,
  type MessageTemplate,
  type Segment,
  type SegmentRule,
  type SegmentValues,
  type TemplateValues,
} from './model';

// ---- Templates ----

export type FieldProblem = { field: string; message: string };

/** The "Variable names" text: split at commas, trimmed, empty ones dropped. */
export function variableNames(text: string): string[] {
  return text
    .split(',')
    .map((v) => v.trim())
    .filter((v) => v !== '');
}

const LANGUAGE = /^[a-z]{2}(-[A-Z]{2})?$/;
const VARIABLE = /^[A-Za-z0-9_]+$/;

/** The first problem of the editor's values, or undefined. */
export function validateTemplate(values: TemplateValues): FieldProblem | undefined {
  if (values.name.trim() === '') return { field: 'name', message: 'Template name is required.' };
  if (!LANGUAGE.test(values.language.trim())) {
    return { field: 'language', message: 'Language must use a supported code such as en or en-KE.' };
  }
  if (values.body.trim() === '') return { field: 'body', message: 'Template body is required.' };
  const names = variableNames(values.variables);
  if (names.length > 20) return { field: 'variables', message: 'Templates can define at most 20 variables.' };
  const lowered = names.map((n) => n.toLowerCase());
  if (new Set(lowered).size !== lowered.length) return { field: 'variables', message: 'Variable names must be unique.' };
  if (names.some((n) => !VARIABLE.test(n))) {
    return { field: 'variables', message: 'Variable names may only contain letters, numbers, and underscores.' };
  }
  return undefined;
}

/** Every {{digits}} in the body, in order, repeats included; "None" when there are none. */
export function positionalPlaceholders(body: string): string {
  const found = body.match(/\{\{\d+\}\}/g);
  return found ? found.join(', ') : 'None';
}

export type TemplateFilters = { search: string; status: string; category: string; language: string };

export function filterTemplates(list: readonly MessageTemplate[], f: TemplateFilters): MessageTemplate[] {
  const q = f.search.trim().toLowerCase();
  return list.filter(
    (t) =>
      (q === '' || [t.name, t.body, t.language].some((v) => v.toLowerCase().includes(q))) &&
      (f.status === '' || t.status === f.status) &&
      (f.category === '' || t.category === f.category) &&
      (f.language === '' || t.language.toLowerCase() === f.language.toLowerCase()),
  );
}

export function templateValuesOf(t?: MessageTemplate): TemplateValues {
  if (!t) return { name: '', category: 'marketing', language: 'en', body: '', variables: '', status: 'draft' };
  return {
    name: t.name,
    category: t.category,
    language: t.language,
    body: t.body,
    variables: t.variables.join(', '),
    status: t.status === 'archived' ? 'draft' : t.status,
  };
}

// ---- Segments ----

/** "Tag equals vip": the field label, the operator label in lower case and the value. */
export function ruleText(rule: Pick<SegmentRule, 'field' | 'operator' | 'value'>): string {
  return `${labelOf(RULE_FIELDS, rule.field)} ${labelOf(RULE_OPERATORS, rule.operator).toLowerCase()} ${rule.value}`;
}

export function validateSegment(values: SegmentValues): string | undefined {
  if (values.name.trim() === '') return 'Segment name is required.';
  const blank = values.rules.findIndex((r) => r.value.trim() === '');
  if (blank >= 0) return `Rule ${blank + 1} needs a value.`;
  return undefined;
}

export function searchSegments(list: readonly Segment[], search: string): Segment[] {
  const q = search.trim().toLowerCase();
  if (q === '') return [...list];
  return list.filter(
    (s) =>
      s.name.toLowerCase().includes(q) ||
      s.description.toLowerCase().includes(q) ||
      s.rules.some((r) => `${r.field} ${r.operator} ${r.value}`.toLowerCase().includes(q)),
  );
}

// ---- Broadcasts ----

export type DraftForm = BroadcastDraft & { recordConsent: boolean };

/** The composer's field messages; empty when the draft may be created. */
export function validateDraft(d: DraftForm, requiredMediaType?: string): Record<string, string> {
  const out: Record<string, string> = {};
  if (d.name.trim() === '') out.name = 'Name is required.';
  if (d.audienceType === 'segment' && !d.segmentId) out.segmentId = 'Please select a segment.';
  if (d.audienceType === 'selected_customers' && d.customerIds.length === 0) out.customerIds = 'Select at least one customer.';
  if (d.messageBody.trim() === '') out.messageBody = 'Message body is required.';
  if (d.deliveryMode === 'whatsapp_cloud_template') {
    if (!d.whatsappConnectionId) out.whatsappConnectionId = 'Select a WhatsApp connection.';
    if (!d.providerTemplateId) out.providerTemplateId = 'Select an approved provider template.';
    if (requiredMediaType && !d.mediaAssetId) out.mediaAssetId = 'Select a clean media asset for this template header.';
  }
  return out;
}

/** The draft the composer submits, keeping only what its mode and audience use. */
export function buildDraft(d: DraftForm): BroadcastDraft {
  const cloud = d.deliveryMode === 'whatsapp_cloud_template';
  const draft: BroadcastDraft = {
    name: d.name.trim(),
    description: d.description.trim(),
    channel: cloud ? 'whatsapp_cloud' : 'whatsapp_mock',
    deliveryMode: d.deliveryMode,
    purpose: d.purpose,
    audienceType: d.audienceType,
    customerIds: d.audienceType === 'selected_customers' ? [...d.customerIds] : [],
    messageBody: d.messageBody,
    variables: cloud ? { ...d.variables } : {},
  };
  if (d.audienceType === 'segment' && d.segmentId) draft.segmentId = d.segmentId;
  if (!cloud && d.templateId) draft.templateId = d.templateId;
  if (cloud) {
    if (d.whatsappConnectionId) draft.whatsappConnectionId = d.whatsappConnectionId;
    if (d.providerTemplateId) draft.providerTemplateId = d.providerTemplateId;
    if (d.mediaAssetId) draft.mediaAssetId = d.mediaAssetId;
  }
  return draft;
}

/** Share of recipients, whole and at most 100; 0 when either figure is missing or not above 0. */
export function percentOf(count: number | undefined, recipients: number | undefined): number {
  if (!recipients || recipients <= 0 || count === undefined || Number.isNaN(count)) return 0;
  return Math.min(100, Math.round((count / recipients) * 100));
}

export function percentText(count: number | undefined, recipients: number | undefined): string {
  if (!recipients || recipients <= 0 || count === undefined) return 'Unavailable';
  return `${percentOf(count, recipients)}%`;
}

/** The failure category shown beside a failure reason; the order of the tests matters. */
export function failureCategory(reason: string | undefined): string {
  if (!reason) return 'Unavailable';
  const r = reason.toLowerCase();
  const has = (...words: string[]) => words.some((w) => r.includes(w));
  if (has('config', 'connection')) return 'Configuration';
  if (has('recipient', 'phone')) return 'Invalid recipient';
  if (has('template')) return 'Template rejected';
  if (has('rate')) return 'Rate limited';
  if (has('provider', 'meta')) return 'Provider rejected';
  if (has('network', 'timeout')) return 'Network failure';
  if (has('worker')) return 'Worker unavailable';
  return 'Unknown safe failure';
}

const TONES: Record<string, string> = {
  completed: 'completed',
  sending: 'in_progress',
  scheduled: 'scheduled',
  ready: 'queued',
  paused: 'paused',
  requires_attention: 'error',
  failed: 'failed',
  cancelled: 'cancelled',
};

export function broadcastTone(status: string): string {
  return TONES[status] ?? 'draft';
}

export function statusWords(status: string): string {
  return status.replace(/_/g, ' ');
}

export function audienceText(b: Broadcast, segments: readonly Segment[]): string {
  if (b.audienceType === 'segment') {
    const seg = segments.find((s) => s.id === b.segmentId);
    return seg ? `Segment: ${seg.name}` : 'Segment';
  }
  if (b.audienceType === 'selected_customers') return `${b.customerIds.length} selected`;
  return 'All customers';
}

export const CANCELLABLE = new Set(['draft', 'ready', 'scheduled', 'sending', 'paused', 'requires_attention']);
export const DELETABLE = new Set(['draft', 'cancelled', 'failed']);

/** "2026-03-01T10:00" typed in the local zone, as ISO-8601 UTC. */
export function localToUtcIso(local: string): string {
  return new Date(local).toISOString().replace(/\.\d{3}Z$/, 'Z');
}

/** An event word such as "send_started" as "Send started". */
export function eventTitle(event: string): string {
  const words = statusWords(event);
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// ---- Automations ----

export function executionDuration(startedAt: string, finishedAt?: string): string | undefined {
  if (!finishedAt) return undefined;
  const ms = Date.parse(finishedAt) - Date.parse(startedAt);
  if (Number.isNaN(ms)) return undefined;
  return `${Math.round(ms / 1000)}s`;
}
