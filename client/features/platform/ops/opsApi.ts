import { api, type Transport } from '../../../core/api/transport';
import { platformQuery, type QueryValue } from '../api';
import type { Page } from '../model';
import { asList, asRecord, count } from '../wire';
import {
  mapAnalyticsOverview,
  mapAuditEvent,
  mapBillingOverview,
  mapGlobalConfiguration,
  mapHealthRow,
  mapHealthSummary,
  mapIncident,
  mapIncidentsSummary,
  mapJob,
  mapJobsSummary,
  mapSubscription,
  mapSupportCase,
  mapSupportSummary,
  mapSystemRuntime,
  mapTrend,
} from './opsModel';
import type { Queue } from './opsRules';

const BASE = '/api/v1/platform-admin';

type Params = Record<string, QueryValue>;

function page<T>(wire: unknown, map: (item: unknown) => T): Page<T> {
  const w = asRecord(wire);
  return { items: asList(w.items).map(map), total: count(w.total) };
}

export function createOpsService(transport: Transport = api) {
  const get = (path: string, params: Params = {}) => transport.get<unknown>(`${BASE}${path}${platformQuery(params)}`);
  const jobAction = (verb: 'retry' | 'cancel') => async (jobId: string, queue: Queue, reason: string) => {
    await transport.post(`${BASE}/jobs/${encodeURIComponent(jobId)}/${verb}${platformQuery({ queue })}`, { reason });
  };
  return {
    getBillingOverview: async () => mapBillingOverview(await get('/billing/overview')),
    listSubscriptions: async (p: Params) => page(await get('/subscriptions', p), mapSubscription),
    getJobsSummary: async () => mapJobsSummary(await get('/jobs/summary')),
    listJobs: async (p: Params) => page(await get('/jobs', p), mapJob),
    retryJob: jobAction('retry'),
    cancelJob: jobAction('cancel'),
    getIncidentsSummary: async () => mapIncidentsSummary(await get('/incidents/summary')),
    listIncidents: async (p: Params) => page(await get('/incidents', p), mapIncident),
    getRuntime: async () => mapSystemRuntime(await get('/runtime')),
    getGlobalConfiguration: async () => mapGlobalConfiguration(await get('/global-configuration')),
    getAnalyticsOverview: async () => mapAnalyticsOverview(await get('/analytics/overview')),
    getAnalyticsTrend: async (days: number) => mapTrend(await get('/analytics/trend', { days })),
    getWorkspaceHealthSummary: async () => mapHealthSummary(await get('/workspace-health/summary')),
    listWorkspaceHealth: async (p: Params) => page(await get('/workspace-health', p), mapHealthRow),
    getSupportCasesSummary: async () => mapSupportSummary(await get('/support-cases/summary')),
    listSupportCases: async (p: Params) => page(await get('/support-cases', p), mapSupportCase),
    listAudit: async (p: Params) => page(await get('/audit', p), mapAuditEvent),
  };
}

export type OpsService = ReturnType<typeof createOpsService>;
export const opsService: OpsService = createOpsService();
