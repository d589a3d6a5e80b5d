import { asList, asRecord, count, flag, optionalCount, optionalText, text } from '../wire';

export type BillingOverview = {
  activeCount: number;
  pastDueCount: number;
  graceCount: number;
  readOnlyCount: number;
  revenue30d: number;
  revenueAllTime: number;
  currency: string;
  recentFailedPayments: { workspaceName: string; workspaceSlug: string; failureReason?: string; amountKobo?: number; currency: string }[];
};

export type PlatformSubscription = {
  id: string;
  organizationId: string;
  workspaceName: string;
  workspaceSlug: string;
  status: string;
  currentPeriodStart?: string;
  currentPeriodEnd?: string;
  setupFeePaidAt?: string;
  createdAt?: string;
};

export type QueueCounts = { total: number; failed: number; queued: number; active: number; completed: number; other: number };
export type JobsSummary = Record<'automation' | 'broadcast' | 'media', QueueCounts>;

export type PlatformJob = {
  id: string;
  workspaceName: string;
  workspaceSlug: string;
  status: string;
  attempts?: number;
  maxAttempts?: number;
  lastErrorCode?: string;
  lastErrorSummary?: string;
  createdAt?: string;
};

export type IncidentsSummary = { openIncidents: number; lookbackHours?: number; bySeverity: Record<string, number>; affectedWorkspaces: number; byKind: Record<string, number> };
export type IncidentSignal = { signalId: string; signalType: string; occurredAt?: string; errorSummary?: string; errorCode?: string };
export type Incident = {
  id: string;
  title: string;
  severity: string;
  workspaceName: string;
  workspaceSlug: string;
  signalCount: number;
  firstSeenAt?: string;
  lastSeenAt?: string;
  signals: IncidentSignal[];
};

export type ChannelHealth = { name: string; total: number; active: number; errors: number; disabled: number };
export type SystemRuntime = {
  databaseStatus: string;
  apiStatus: string;
  environment: string;
  webhooks: { failed: number; pending: number };
  channels: ChannelHealth[];
  usage: { customers: number; conversations: number; messages: number; orders: number };
  uptimeSeconds?: number;
  databaseSizeBytes?: number;
  quickCheck?: string;
  queueDepth?: number;
  failedJobs?: number;
  serverErrors?: number;
};

export const GATES: readonly { key: string; label: string }[] = [
  { key: 'meta_live_mode', label: 'Meta live mode' },
  { key: 'meta_allow_live_send', label: 'Meta live send allowed' },
  { key: 'meta_whatsapp_live_send_enabled', label: 'WhatsApp live send' },
  { key: 'meta_instagram_live_send_enabled', label: 'Instagram live send' },
  { key: 'meta_facebook_live_send_enabled', label: 'Facebook live send' },
  { key: 'mcp_live_actions_enabled', label: 'MCP live actions' },
];
export type GlobalConfiguration = Record<string, boolean>;

export type AnalyticsOverview = {
  activeWorkspaces7d: number;
  totalWorkspaces: number;
  totalCustomers: number;
  totalConversations: number;
  inbound: number;
  outbound: number;
  totalOrders: number;
  openTickets: number;
  resolvedTickets: number;
  revenueByCurrency: { currency: string; value: string }[];
};
export type TrendPoint = { date: string; newCustomers: number };

export type HealthSummary = { totalWorkspaces: number; healthy: number; needsAttention: number; atRisk: number };
export type WorkspaceHealthRow = {
  workspaceId: string;
  workspaceName: string;
  workspaceSlug: string;
  subscriptionStatus?: string;
  lastActivityAt?: string;
  daysSinceLastActivity?: number;
  openTicketCount: number;
  healthStatus: string;
};

export type SupportSummary = { totalTickets: number; byStatus: Record<string, number>; byPriority: Record<string, number>; overdueCount: number };
export type SupportCase = {
  ticketId: string;
  ticketNumber: string;
  category: string;
  workspaceName: string;
  workspaceSlug: string;
  status: string;
  priority: string;
  ageDays: number;
  isOverdue: boolean;
  resolvedAt?: string;
};

export type PlatformAuditEvent = {
  id: string;
  action: string;
  entityType: string;
  entityLabel: string;
  workspaceSlug: string;
  actorDisplayName: string;
  actorEmail?: string;
  actorRole?: string;
  reason: string;
  severity: string;
  ipAddress?: string;
  userAgent?: string;
  requestId?: string;
  beforeState?: Record<string, unknown>;
  afterState?: Record<string, unknown>;
  createdAt?: string;
};

function counts(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(asRecord(value))) out[k] = count(v);
  return out;
}

export function mapBillingOverview(wire: unknown): BillingOverview {
  const w = asRecord(wire);
  return {
    activeCount: count(w.active_count),
    pastDueCount: count(w.past_due_count),
    graceCount: count(w.grace_count),
    readOnlyCount: count(w.read_only_count),
    revenue30d: count(w.revenue_collected_kobo_30d),
    revenueAllTime: count(w.revenue_collected_kobo_all_time),
    currency: text(w.currency) || 'KES',
    recentFailedPayments: asList(w.recent_failed_payments).map((item) => {
      const p = asRecord(item);
      const failureReason = optionalText(p.failure_reason);
      const amountKobo = optionalCount(p.amount_kobo);
      return {
        workspaceName: text(p.workspace_name),
        workspaceSlug: text(p.workspace_slug),
        ...(failureReason ? { failureReason } : {}),
        ...(amountKobo !== undefined ? { amountKobo } : {}),
        currency: text(p.currency) || 'KES',
      };
    }),
  };
}

function optionals<T extends Record<string, unknown>>(value: T): T {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value)) if (v !== undefined) out[k] = v;
  return out as T;
}

export function mapSubscription(wire: unknown): PlatformSubscription {
  const w = asRecord(wire);
  return optionals({
    id: text(w.id),
    organizationId: text(w.organization_id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    status: text(w.status),
    currentPeriodStart: optionalText(w.current_period_start),
    currentPeriodEnd: optionalText(w.current_period_end),
    setupFeePaidAt: optionalText(w.setup_fee_paid_at),
    createdAt: optionalText(w.created_at),
  });
}

export function mapJobsSummary(wire: unknown): JobsSummary {
  const w = asRecord(wire);
  const queue = (value: unknown): QueueCounts => {
    const q = asRecord(value);
    return { total: count(q.total), failed: count(q.failed), queued: count(q.queued), active: count(q.active), completed: count(q.completed), other: count(q.other) };
  };
  return { automation: queue(w.automation), broadcast: queue(w.broadcast), media: queue(w.media) };
}

export function mapJob(wire: unknown): PlatformJob {
  const w = asRecord(wire);
  return optionals({
    id: text(w.id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    status: text(w.status),
    attempts: optionalCount(w.attempts),
    maxAttempts: optionalCount(w.max_attempts),
    lastErrorCode: optionalText(w.last_error_code),
    lastErrorSummary: optionalText(w.last_error_summary),
    createdAt: optionalText(w.created_at),
  });
}

export function mapIncidentsSummary(wire: unknown): IncidentsSummary {
  const w = asRecord(wire);
  return optionals({
    openIncidents: count(w.open_incidents),
    lookbackHours: optionalCount(w.lookback_hours),
    bySeverity: counts(w.by_severity),
    affectedWorkspaces: count(w.affected_workspaces),
    byKind: counts(w.by_kind),
  });
}

export function mapIncident(wire: unknown): Incident {
  const w = asRecord(wire);
  return optionals({
    id: text(w.id),
    title: text(w.title),
    severity: text(w.severity),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    signalCount: count(w.signal_count),
    firstSeenAt: optionalText(w.first_seen_at),
    lastSeenAt: optionalText(w.last_seen_at),
    signals: asList(w.signals).map((item) => {
      const s = asRecord(item);
      return optionals({
        signalId: text(s.signal_id),
        signalType: text(s.signal_type),
        occurredAt: optionalText(s.occurred_at),
        errorSummary: optionalText(s.error_summary),
        errorCode: optionalText(s.error_code),
      });
    }),
  });
}

export function mapSystemRuntime(wire: unknown): SystemRuntime {
  const w = asRecord(wire);
  const usage = asRecord(w.usage);
  const hooks = asRecord(w.webhooks);
  const db = asRecord(w.database);
  const queues = asRecord(w.queues);
  return optionals({
    databaseStatus: text(w.database_status),
    apiStatus: text(w.api_status),
    environment: text(w.environment),
    webhooks: { failed: count(hooks.failed), pending: count(hooks.pending) },
    channels: Object.entries(asRecord(w.channels)).map(([name, value]) => {
      const c = asRecord(value);
      return { name, total: count(c.total), active: count(c.active), errors: count(c.errors), disabled: count(c.disabled) };
    }),
    usage: { customers: count(usage.customers), conversations: count(usage.conversations), messages: count(usage.messages), orders: count(usage.orders) },
    uptimeSeconds: optionalCount(w.uptime_seconds),
    databaseSizeBytes: optionalCount(db.size_bytes),
    quickCheck: optionalText(db.quick_check),
    queueDepth: optionalCount(queues.depth),
    failedJobs: optionalCount(queues.failed),
    serverErrors: optionalCount(asRecord(w.errors).server_errors),
  });
}

export function mapGlobalConfiguration(wire: unknown): GlobalConfiguration {
  const w = asRecord(wire);
  const out: GlobalConfiguration = {};
  for (const gate of GATES) out[gate.key] = flag(w[gate.key]);
  return out;
}

export function mapAnalyticsOverview(wire: unknown): AnalyticsOverview {
  const w = asRecord(wire);
  return {
    activeWorkspaces7d: count(w.active_workspaces_7d),
    totalWorkspaces: count(w.total_workspaces),
    totalCustomers: count(w.total_customers),
    totalConversations: count(w.total_conversations),
    inbound: count(w.total_messages_inbound),
    outbound: count(w.total_messages_outbound),
    totalOrders: count(w.total_orders),
    openTickets: count(w.open_tickets),
    resolvedTickets: count(w.resolved_tickets),
    revenueByCurrency: Object.entries(asRecord(w.orders_revenue_by_currency)).map(([currency, value]) => ({ currency, value: text(value) })),
  };
}

export function mapTrend(wire: unknown): TrendPoint[] {
  return asList(asRecord(wire).points).map((item) => {
    const p = asRecord(item);
    return { date: text(p.date), newCustomers: count(p.new_customers) };
  });
}

export function mapHealthSummary(wire: unknown): HealthSummary {
  const w = asRecord(wire);
  const by = asRecord(w.by_health_status);
  return { totalWorkspaces: count(w.total_workspaces), healthy: count(by.healthy), needsAttention: count(by.needs_attention), atRisk: count(by.at_risk) };
}

export function mapHealthRow(wire: unknown): WorkspaceHealthRow {
  const w = asRecord(wire);
  return optionals({
    workspaceId: text(w.workspace_id),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    subscriptionStatus: optionalText(w.subscription_status),
    lastActivityAt: optionalText(w.last_activity_at),
    daysSinceLastActivity: optionalCount(w.days_since_last_activity),
    openTicketCount: count(w.open_ticket_count),
    healthStatus: text(w.health_status),
  });
}

export function mapSupportSummary(wire: unknown): SupportSummary {
  const w = asRecord(wire);
  return { totalTickets: count(w.total_tickets), byStatus: counts(w.by_status), byPriority: counts(w.by_priority), overdueCount: count(w.overdue_count) };
}

export function mapSupportCase(wire: unknown): SupportCase {
  const w = asRecord(wire);
  return optionals({
    ticketId: text(w.ticket_id),
    ticketNumber: text(w.ticket_number),
    category: text(w.category),
    workspaceName: text(w.workspace_name),
    workspaceSlug: text(w.workspace_slug),
    status: text(w.status),
    priority: text(w.priority),
    ageDays: count(w.age_days),
    isOverdue: flag(w.is_overdue),
    resolvedAt: optionalText(w.resolved_at),
  });
}

function state(value: unknown): Record<string, unknown> | undefined {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
}

export function mapAuditEvent(wire: unknown): PlatformAuditEvent {
  const w = asRecord(wire);
  return optionals({
    id: text(w.id),
    action: text(w.action),
    entityType: text(w.entity_type),
    entityLabel: text(w.entity_label),
    workspaceSlug: text(w.workspace_slug),
    actorDisplayName: text(w.actor_display_name),
    actorEmail: optionalText(w.actor_email),
    actorRole: optionalText(w.actor_role),
    reason: text(w.reason),
    severity: text(w.severity),
    ipAddress: optionalText(w.ip_address),
    userAgent: optionalText(w.user_agent),
    requestId: optionalText(w.request_id),
    beforeState: state(w.before_state),
    afterState: state(w.after_state),
    createdAt: optionalText(w.created_at),
  });
}
