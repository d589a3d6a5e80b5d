import { api, type Transport } from '../../core/api/transport';
import {
  mapAdministrator,
  mapAttention,
  mapDiagnostics,
  mapGlobalUser,
  mapOverview,
  mapPlatformRole,
  mapRuntime,
  mapSearchResult,
  mapSecurityOverview,
  mapTimelineEntry,
  mapUserSession,
  mapWorkspace,
} from './mappers';
import type { Page } from './model';
import { asList, asRecord, count, text } from './wire';

const BASE = '/api/v1/platform-admin';

export type QueryValue = string | number | boolean | null | undefined;

/** Leaves out absent and empty values; "?" only when something remains. */
export function platformQuery(params: Record<string, QueryValue>): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === '') continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length ? `?${parts.join('&')}` : '';
}

export type ListParams = { search?: string; limit: number; offset: number };

function page<T>(wire: unknown, map: (item: unknown) => T): Page<T> {
  const w = asRecord(wire);
  return { items: asList(w.items).map(map), total: count(w.total) };
}

const id = (value: string) => encodeURIComponent(value);

export type WorkspaceChange = { is_active?: boolean; subscription_status?: string };
export type UserChange = { is_active?: boolean; is_superuser?: boolean };

export function createPlatformService(transport: Transport = api) {
  const get = (path: string) => transport.get<unknown>(`${BASE}${path}`);
  const post = (path: string, body: Record<string, unknown>) => transport.post<unknown>(`${BASE}${path}`, body);
  const reasonOnly = (path: string) => async (targetId: string, reason: string) => {
    await post(path.replace('{id}', id(targetId)), { reason });
  };
  return {
    getOverview: async () => mapOverview(await get('/overview')),
    getRuntime: async () => mapRuntime(await get('/runtime')),
    getAttention: async () => asList(asRecord(await get('/attention')).items).map(mapAttention),
    search: async (q: string) => asList(asRecord(await get(`/search${platformQuery({ q })}`)).results).map(mapSearchResult),

    listWorkspaces: async (p: ListParams) => page(await get(`/workspaces${platformQuery(p)}`), mapWorkspace),
    updateWorkspace: async (workspaceId: string, change: WorkspaceChange, reason: string) => {
      await transport.patch(`${BASE}/workspaces/${id(workspaceId)}`, { ...change, reason });
    },
    getWorkspaceDiagnostics: async (workspaceId: string) => mapDiagnostics(await get(`/workspaces/${id(workspaceId)}/diagnostics`)),
    getWorkspaceDataInventory: async (workspaceId: string) => {
      const w = asRecord(await get(`/workspaces/${id(workspaceId)}/data-inventory`));
      const counts: Record<string, number> = {};
      for (const [key, value] of Object.entries(w)) if (typeof value === 'number') counts[key] = count(value);
      return { workspaceName: text(w.workspace_name), workspaceSlug: text(w.workspace_slug), generatedAt: text(w.generated_at), counts };
    },
    getWorkspaceTimeline: async (workspaceId: string, limit = 50, offset = 0) =>
      page(await get(`/workspaces/${id(workspaceId)}/timeline${platformQuery({ limit, offset })}`), mapTimelineEntry),
    suspendWorkspace: reasonOnly('/workspaces/{id}/suspend'),
    reactivateWorkspace: reasonOnly('/workspaces/{id}/reactivate'),
    enableWorkspaceReadOnly: reasonOnly('/workspaces/{id}/read-only/enable'),
    disableWorkspaceReadOnly: reasonOnly('/workspaces/{id}/read-only/disable'),
    revokeWorkspaceSessions: async (workspaceId: string, reason: string) =>
      count(asRecord(await post(`/workspaces/${id(workspaceId)}/revoke-sessions`, { reason })).revoked_count),
    pauseWorkspaceAutomations: async (workspaceId: string, reason: string) =>
      count(asRecord(await post(`/workspaces/${id(workspaceId)}/automations/pause`, { reason })).affected_rule_count),
    resumeWorkspaceAutomations: async (workspaceId: string, reason: string) =>
      count(asRecord(await post(`/workspaces/${id(workspaceId)}/automations/resume`, { reason })).affected_rule_count),

    listUsers: async (p: ListParams) => page(await get(`/users${platformQuery(p)}`), mapGlobalUser),
    updateUser: async (userId: string, change: UserChange, reason: string) => {
      await transport.patch(`${BASE}/users/${id(userId)}`, { ...change, reason });
    },
    revokeUserSessions: async (userId: string, reason: string) =>
      count(asRecord(await post(`/users/${id(userId)}/revoke-sessions`, { reason })).revoked_count),
    listUserSessions: async (userId: string) => asList(asRecord(await get(`/users/${id(userId)}/sessions`)).items).map(mapUserSession),
    revokeUserSession: async (userId: string, sessionId: string) => {
      await transport.delete(`${BASE}/users/${id(userId)}/sessions/${id(sessionId)}`);
    },
    listPlatformRoles: async () => asList(asRecord(await get('/roles')).items).map(mapPlatformRole),
    assignPlatformRole: async (userId: string, roleType: string | null, reason: string, stepUpToken: string) => {
      await transport.patch(`${BASE}/users/${id(userId)}/platform-role`, { role_type: roleType, reason, step_up_token: stepUpToken });
    },
    createStepUp: async (password: string, code: string) => text(asRecord(await post('/step-up', { password, code: code.trim() })).step_up_token),
    resetAdministratorMfa: async (userId: string, reason: string, stepUpToken: string) => {
      await post(`/users/${id(userId)}/mfa/reset`, { reason, step_up_token: stepUpToken });
    },
    revokeAllAdministratorSessions: async (reason: string, stepUpToken: string) =>
      count(asRecord(await post('/administrators/revoke-all-sessions', { reason, step_up_token: stepUpToken })).revoked_count),
    getSecurityOverview: async () => mapSecurityOverview(await get('/security/overview')),
    listSecurityAdministrators: async (p: ListParams) => page(await get(`/security/administrators${platformQuery(p)}`), mapAdministrator),
  };
}

export type PlatformService = ReturnType<typeof createPlatformService>;

export const platformService: PlatformService = createPlatformService();
