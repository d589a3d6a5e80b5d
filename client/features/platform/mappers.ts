import type {
  Administrator,
  AttentionItem,
  GlobalUser,
  PlatformOverview,
  PlatformRole,
  PlatformRuntime,
  PlatformWorkspace,
  SearchResult,
  SecurityOverview,
  TimelineEntry,
  UserSession,
  WorkspaceDiagnostics,
} from './model';
import { asList, asRecord, count, flag, optionalCount, optionalText, text } from './wire';

export function mapOverview(wire: unknown): PlatformOverview {
  const w = asRecord(wire);
  const ws = asRecord(w.workspaces);
  const users = asRecord(w.users);
  const subs = asRecord(w.subscriptions);
  const byStatus: Record<string, number> = {};
  for (const [status, n] of Object.entries(asRecord(subs.by_status))) byStatus[status] = count(n);
  return {
    workspaces: { total: count(ws.total), active: count(ws.active) },
    users: { total: count(users.total), active: count(users.active) },
    memberships: { total: count(asRecord(w.memberships).total) },
    subscriptions: { total: count(subs.total), byStatus },
  };
}

export function mapRuntime(wire: unknown): PlatformRuntime {
  const w = asRecord(wire);
  const usage = asRecord(w.usage);
  const hooks = asRecord(w.webhooks);
  return {
    usage: { customers: count(usage.customers), conversations: count(usage.conversations), messages: count(usage.messages), orders: count(usage.orders) },
    webhooks: { failed: count(hooks.failed), pending: count(hooks.pending) },
  };
}

export function mapAttention(wire: unknown): AttentionItem {
  const w = asRecord(wire);
  return { id: text(w.id), title: text(w.title), detail: text(w.detail), severity: text(w.severity), linkSection: text(w.link_section) };
}

export function mapSearchResult(wire: unknown): SearchResult {
  const w = asRecord(wire);
  const workspaceName = optionalText(w.workspace_name);
  return {
    id: text(w.id),
    category: text(w.category),
    title: text(w.title),
    subtitle: text(w.subtitle),
    ...(workspaceName ? { workspaceName } : {}),
    linkSection: text(w.link_section),
  };
}

export function mapWorkspace(wire: unknown): PlatformWorkspace {
  const w = asRecord(wire);
  return {
    id: text(w.id),
    name: text(w.name),
    slug: text(w.slug),
    isActive: flag(w.is_active),
    subscriptionStatus: text(w.subscription_status),
    memberCount: count(w.member_count),
    createdAt: text(w.created_at),
  };
}

function queue(wire: unknown) {
  const w = asRecord(wire);
  return { total: count(w.total), failed: count(w.failed) };
}

export function mapDiagnostics(wire: unknown): WorkspaceDiagnostics {
  const w = asRecord(wire);
  const ws = w.workspace && typeof w.workspace === 'object' ? asRecord(w.workspace) : undefined;
  const automation = asRecord(w.automation);
  const queues = asRecord(w.queues);
  const hooks = asRecord(w.webhooks);
  const subscription = w.subscription ? optionalText(asRecord(w.subscription).status) : undefined;
  const last = optionalText(w.last_activity_at);
  return {
    ...(ws ? { workspace: { ...mapWorkspace(ws), lifecycleStatus: text(ws.lifecycle_status) } } : {}),
    ...(subscription ? { subscriptionStatus: subscription } : {}),
    ...(last ? { lastActivityAt: last } : {}),
    overallStatus: text(w.overall_status),
    checks: asList(w.checks).map((c) => {
      const r = asRecord(c);
      return { key: text(r.key), label: text(r.label), detail: text(r.detail), status: text(r.status) };
    }),
    connections: asList(w.connections).map((c) => {
      const r = asRecord(c);
      const code = optionalText(r.last_error_code);
      return { id: text(r.id), channel: text(r.channel), displayName: text(r.display_name), status: text(r.status), ...(code ? { lastErrorCode: code } : {}) };
    }),
    webhooks: { total: count(hooks.total), failed: count(hooks.failed), pending: count(hooks.pending) },
    queues: { automation: queue(queues.automation), broadcast: queue(queues.broadcast), media: queue(queues.media) },
    recentFailedJobs: asList(w.recent_failed_jobs).map((j) => {
      const r = asRecord(j);
      const summary = optionalText(r.last_error_summary);
      const code = optionalText(r.last_error_code);
      return { id: text(r.id), queue: text(r.queue), status: text(r.status), ...(summary ? { lastErrorSummary: summary } : {}), ...(code ? { lastErrorCode: code } : {}) };
    }),
    automation: {
      triggerQueueFailed: count(automation.trigger_queue_failed),
      executionFailed: count(automation.execution_failed),
      recentExecutionFailures: asList(automation.recent_execution_failures).map((f) => {
        const r = asRecord(f);
        const code = optionalText(r.safe_error_code);
        const summary = optionalText(r.safe_error_summary);
        return { id: text(r.id), ...(code ? { safeErrorCode: code } : {}), ...(summary ? { safeErrorSummary: summary } : {}), startedAt: text(r.started_at) };
      }),
    },
    recentProviderErrors: asList(w.recent_provider_errors).map((e) => {
      const r = asRecord(e);
      const channel = optionalText(r.channel);
      const code = optionalText(r.error_code);
      const summary = optionalText(r.error_summary);
      return { id: text(r.id), ...(channel ? { channel } : {}), ...(code ? { errorCode: code } : {}), ...(summary ? { errorSummary: summary } : {}), attemptedAt: text(r.attempted_at) };
    }),
  };
}

export function mapTimelineEntry(wire: unknown): TimelineEntry {
  const w = asRecord(wire);
  const detail = optionalText(w.detail);
  const actorEmail = optionalText(w.actor_email);
  return { title: text(w.title), ...(detail ? { detail } : {}), ...(actorEmail ? { actorEmail } : {}), source: text(w.source), occurredAt: text(w.occurred_at) };
}

function role(w: Record<string, unknown>) {
  const type = optionalText(w.platform_role_type);
  const name = optionalText(w.platform_role_name);
  return { ...(type ? { platformRoleType: type } : {}), ...(name ? { platformRoleName: name } : {}) };
}

export function mapGlobalUser(wire: unknown): GlobalUser {
  const w = asRecord(wire);
  return {
    id: text(w.id),
    displayName: text(w.display_name),
    email: text(w.email),
    isActive: flag(w.is_active),
    ...role(w),
    isSuperuser: flag(w.is_superuser),
    workspaceSlugs: asList(w.workspace_slugs).map(text),
    createdAt: text(w.created_at),
  };
}

export function mapPlatformRole(wire: unknown): PlatformRole {
  const w = asRecord(wire);
  return { roleType: text(w.role_type), name: text(w.name), description: text(w.description) };
}

export function mapSecurityOverview(wire: unknown): SecurityOverview {
  const w = asRecord(wire);
  const failed = optionalCount(w.failed_logins_24h);
  const repeated = optionalCount(w.accounts_with_repeated_failures);
  return {
    attention: asList(w.attention).map(mapAttention),
    administratorsTotal: count(w.administrators_total),
    activeAdministrators: count(w.active_administrators),
    platformOwnersTotal: count(w.platform_owners_total),
    legacyAdminsTotal: count(w.legacy_admins_total),
    sensitiveActions24h: count(w.sensitive_actions_24h),
    mfaProtectedAdministrators: count(w.mfa_protected_administrators),
    administratorsWithoutMandatoryMfa: count(w.administrators_without_mandatory_mfa),
    privilegeChanges24h: count(w.privilege_changes_24h),
    ...(failed === undefined ? {} : { failedLogins24h: failed }),
    successfulLogins24h: count(w.successful_logins_24h),
    activeAdministratorSessions: count(w.active_administrator_sessions),
    revokedAdministratorSessions24h: count(w.revoked_administrator_sessions_24h),
    ...(repeated === undefined ? {} : { accountsWithRepeatedFailures: repeated }),
    roleCoverage: asList(w.role_coverage).map((c) => {
      const r = asRecord(c);
      return { roleType: text(r.role_type), roleName: text(r.role_name), userCount: count(r.user_count) };
    }),
    recentActivity: asList(w.recent_activity).map((a) => {
      const r = asRecord(a);
      return {
        id: text(r.id),
        action: text(r.action),
        actorDisplayName: text(r.actor_display_name),
        entityLabel: text(r.entity_label),
        workspaceSlug: text(r.workspace_slug),
        createdAt: text(r.created_at),
      };
    }),
  };
}

export function mapAdministrator(wire: unknown): Administrator {
  const w = asRecord(wire);
  const last = optionalText(w.last_session_at);
  const assigned = optionalText(w.role_assigned_at);
  return {
    id: text(w.id),
    displayName: text(w.display_name),
    email: text(w.email),
    isLegacyAdmin: flag(w.is_legacy_admin),
    ...role(w),
    tenantRoles: asList(w.tenant_roles).map(text),
    isActive: flag(w.is_active),
    mfaEnabled: flag(w.mfa_enabled),
    activeSessionCount: count(w.active_session_count),
    ...(last ? { lastSessionAt: last } : {}),
    ...(assigned ? { roleAssignedAt: assigned } : {}),
  };
}

export function mapUserSession(wire: unknown): UserSession {
  const w = asRecord(wire);
  const ip = optionalText(w.ip_address);
  const agent = optionalText(w.user_agent);
  const seen = optionalText(w.last_seen_at);
  return { id: text(w.id), ...(ip ? { ipAddress: ip } : {}), ...(agent ? { userAgent: agent } : {}), createdAt: text(w.created_at), ...(seen ? { lastSeenAt: seen } : {}) };
}
