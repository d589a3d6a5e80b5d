import { api, type Transport } from '../../core/api/transport';
import { platformQuery } from './api';
import { asList, asRecord, count, flag, optionalCount, optionalText, text } from './wire';

export type PlatformBroadcast = {
  id: string;
  workspaceName: string;
  workspaceSlug: string;
  name: string;
  channel: string;
  status: string;
  recipientCount: number;
  isLargeSend: boolean;
  deliveredCount: number;
  failedCount: number;
  failureRate?: number;
  isHighFailureRate: boolean;
  startedAt?: string;
};

export type BroadcastsSummary = {
  activeCount: number;
  largeSendActiveCount: number;
  largeSendThreshold: number;
  highFailureRateActiveCount: number;
  highFailureRateThreshold: number;
  byStatus: Record<string, number>;
};

export type AiGovernance = { configured: boolean; enabled: boolean; updatedAt?: string };
export type AiConfig = {
  workspaceId: string;
  workspaceName: string;
  workspaceSlug: string;
  providerType: string;
  modelName?: string;
  status: string;
  enabled: boolean;
  piiRedactionEnabled: boolean;
  retentionDays?: number;
  lastErrorCode?: string;
  lastErrorSummary?: string;
  lastCheckedAt?: string;
};
export type AiExecution = {
  workspaceName: string;
  workspaceSlug: string;
  status: string;
  source: string;
  modelUsed?: string;
  inputTokens: number;
  outputTokens: number;
  resolvedAt?: string;
  createdAt?: string;
};

function counts(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(asRecord(value))) out[k] = count(v);
  return out;
}

export function mapBroadcast(value: unknown): PlatformBroadcast {
  const w = asRecord(value);
  return {
    id: text(w.id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    name: text(w.name),
    channel: text(w.channel),
    status: text(w.status),
    recipientCount: count(w.recipient_count),
    isLargeSend: flag(w.is_large_send),
    deliveredCount: count(w.delivered_count),
    failedCount: count(w.failed_count),
    failureRate: optionalCount(w.failure_rate),
    isHighFailureRate: flag(w.is_high_failure_rate),
    startedAt: optionalText(w.started_at),
  };
}

export function mapAiConfig(value: unknown): AiConfig {
  const w = asRecord(value);
  return {
    workspaceId: text(w.workspace_id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    providerType: text(w.provider_type),
    modelName: optionalText(w.model_name),
    status: text(w.status),
    enabled: flag(w.enabled),
    piiRedactionEnabled: flag(w.pii_redaction_enabled),
    retentionDays: optionalCount(w.retention_days),
    lastErrorCode: optionalText(w.last_error_code),
    lastErrorSummary: optionalText(w.last_error_summary),
    lastCheckedAt: optionalText(w.last_checked_at),
  };
}

export function mapAiExecution(value: unknown): AiExecution {
  const w = asRecord(value);
  return {
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    status: text(w.status),
    source: text(w.source),
    modelUsed: optionalText(w.model_used),
    inputTokens: count(w.input_tokens),
    outputTokens: count(w.output_tokens),
    resolvedAt: optionalText(w.resolved_at),
    createdAt: optionalText(w.created_at),
  };
}

const BASE = '/api/v1/platform-admin';
const enc = encodeURIComponent;

export type BroadcastQuery = { status: string; activeOnly: boolean; search: string; limit: number; offset: number };

/** `active_only` goes out only while no status is chosen. */
export function broadcastListQuery(q: BroadcastQuery): string {
  return platformQuery({ status: q.status, ...(q.status ? {} : { active_only: q.activeOnly }), search: q.search.trim(), limit: q.limit, offset: q.offset });
}

export function createSafetyService(transport: Transport = api) {
  const get = (path: string) => transport.get<unknown>(`${BASE}${path}`);
  const post = (path: string, body: Record<string, unknown>) => transport.post<unknown>(`${BASE}${path}`, body);
  const page = <T>(wire: unknown, map: (v: unknown) => T) => ({ items: asList(asRecord(wire).items).map(map), total: count(asRecord(wire).total) });
  return {
    getBroadcastsSummary: async (): Promise<BroadcastsSummary> => {
      const w = asRecord(await get('/broadcasts/summary'));
      return {
        activeCount: count(w.active_count),
        largeSendActiveCount: count(w.large_send_active_count),
        largeSendThreshold: count(w.large_send_threshold),
        highFailureRateActiveCount: count(w.high_failure_rate_active_count),
        highFailureRateThreshold: count(w.high_failure_rate_threshold),
        byStatus: counts(w.by_status),
      };
    },
    listBroadcasts: async (q: BroadcastQuery) => page(await get(`/broadcasts${broadcastListQuery(q)}`), mapBroadcast),
    broadcastAction: async (id: string, action: 'pause' | 'resume' | 'cancel', reason: string) => {
      await post(`/broadcasts/${enc(id)}/${action}`, { reason });
    },
    pauseWorkspaceBroadcasts: async (workspaceId: string, reason: string) =>
      count(asRecord(await post(`/workspaces/${enc(workspaceId)}/broadcasts/pause`, { reason })).affected_broadcast_count),
    resumeWorkspaceBroadcasts: async (workspaceId: string, reason: string) =>
      count(asRecord(await post(`/workspaces/${enc(workspaceId)}/broadcasts/resume`, { reason })).affected_broadcast_count),

    getAiGovernance: async (): Promise<AiGovernance> => {
      const w = asRecord(await get('/ai/governance'));
      return { configured: flag(w.configured), enabled: w.enabled !== false, updatedAt: optionalText(w.updated_at) };
    },
    setAiGeneration: async (enabled: boolean, reason: string) => {
      await post(`/ai/governance/${enabled ? 'enable' : 'disable'}`, { reason });
    },
    getAiSummary: async () => {
      const w = asRecord(await get('/ai/summary'));
      return { totalConfigs: count(w.total_configs), enabledCount: count(w.enabled_count), errorCount: count(w.error_count), byStatus: counts(w.by_status) };
    },
    getAiUsageSummary: async () => {
      const w = asRecord(await get('/ai/usage/summary'));
      return { totalDrafts: count(w.total_drafts), workspacesWithDrafts: count(w.workspaces_with_drafts), totalInputTokens: count(w.total_input_tokens), totalOutputTokens: count(w.total_output_tokens) };
    },
    listAiConfigs: async (q: { status: string; search: string; limit: number; offset: number }) =>
      page(await get(`/ai/configs${platformQuery({ status: q.status, search: q.search.trim(), limit: q.limit, offset: q.offset })}`), mapAiConfig),
    getAiWorkspaceUsage: async (workspaceId: string) => {
      const w = asRecord(await get(`/ai/configs/${enc(workspaceId)}/usage`));
      return { workspaceName: text(w.workspace_name), workspaceSlug: text(w.workspace_slug), account: asRecord(w.account) };
    },
    setWorkspaceAi: async (workspaceId: string, enabled: boolean, reason: string) => {
      await post(`/ai/configs/${enc(workspaceId)}/${enabled ? 'enable' : 'disable'}`, { reason });
    },
    listAiExecutions: async (q: { status: string; source: string; limit: number; offset: number }) =>
      page(await get(`/ai/executions${platformQuery(q)}`), mapAiExecution),
  };
}

export type SafetyService = ReturnType<typeof createSafetyService>;
export const safetyService: SafetyService = createSafetyService();

/** "12.5%" for a fraction; "N/A" when unknown. */
export function percent(rate: number | undefined): string {
  return rate === undefined ? 'N/A' : `${(rate * 100).toFixed(1)}%`;
}

export function bodyPreview(body: string): string {
  return body.length > 80 ? `${body.slice(0, 80)}...` : body;
}

export function accountValue(value: unknown): string {
  if (value === null || value === undefined) return 'N/A';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}
