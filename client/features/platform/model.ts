export type PlatformOverview = {
  workspaces: { total: number; active: number };
  users: { total: number; active: number };
  memberships: { total: number };
  subscriptions: { total: number; byStatus: Record<string, number> };
};

export type PlatformRuntime = {
  usage: { customers: number; conversations: number; messages: number; orders: number };
  webhooks: { failed: number; pending: number };
};

export type AttentionItem = { id: string; title: string; detail: string; severity: string; linkSection: string };

export type SearchResult = {
  id: string;
  category: string;
  title: string;
  subtitle: string;
  workspaceName?: string;
  linkSection: string;
};

export type PlatformWorkspace = {
  id: string;
  name: string;
  slug: string;
  isActive: boolean;
  subscriptionStatus: string;
  memberCount: number;
  createdAt: string;
};

export type DiagnosticCheck = { key: string; label: string; detail: string; status: string };

export type WorkspaceDiagnostics = {
  workspace?: PlatformWorkspace & { lifecycleStatus: string };
  subscriptionStatus?: string;
  lastActivityAt?: string;
  overallStatus: string;
  checks: DiagnosticCheck[];
  connections: { id: string; channel: string; displayName: string; status: string; lastErrorCode?: string }[];
  webhooks: { total: number; failed: number; pending: number };
  queues: Record<'automation' | 'broadcast' | 'media', { total: number; failed: number }>;
  recentFailedJobs: { id: string; queue: string; status: string; lastErrorSummary?: string; lastErrorCode?: string }[];
  automation: {
    triggerQueueFailed: number;
    executionFailed: number;
    recentExecutionFailures: { id: string; safeErrorCode?: string; safeErrorSummary?: string; startedAt: string }[];
  };
  recentProviderErrors: { id: string; channel?: string; errorCode?: string; errorSummary?: string; attemptedAt: string }[];
};

export type TimelineEntry = { title: string; detail?: string; actorEmail?: string; source: string; occurredAt: string };

export type Page<T> = { items: T[]; total: number };

export type GlobalUser = {
  id: string;
  displayName: string;
  email: string;
  isActive: boolean;
  platformRoleType?: string;
  platformRoleName?: string;
  isSuperuser: boolean;
  workspaceSlugs: string[];
  createdAt: string;
};

export type PlatformRole = { roleType: string; name: string; description: string };

export type RoleCoverage = { roleType: string; roleName: string; userCount: number };

export type PrivilegedActivity = {
  id: string;
  action: string;
  actorDisplayName: string;
  entityLabel: string;
  workspaceSlug: string;
  createdAt: string;
};

export type SecurityOverview = {
  attention: AttentionItem[];
  administratorsTotal: number;
  activeAdministrators: number;
  platformOwnersTotal: number;
  legacyAdminsTotal: number;
  sensitiveActions24h: number;
  mfaProtectedAdministrators: number;
  administratorsWithoutMandatoryMfa: number;
  privilegeChanges24h: number;
  failedLogins24h?: number;
  successfulLogins24h: number;
  activeAdministratorSessions: number;
  revokedAdministratorSessions24h: number;
  accountsWithRepeatedFailures?: number;
  roleCoverage: RoleCoverage[];
  recentActivity: PrivilegedActivity[];
};

export type Administrator = {
  id: string;
  displayName: string;
  email: string;
  isLegacyAdmin: boolean;
  platformRoleType?: string;
  platformRoleName?: string;
  tenantRoles: string[];
  isActive: boolean;
  mfaEnabled: boolean;
  activeSessionCount: number;
  lastSessionAt?: string;
  roleAssignedAt?: string;
};

export type UserSession = { id: string; ipAddress?: string; userAgent?: string; createdAt: string; lastSeenAt?: string };
