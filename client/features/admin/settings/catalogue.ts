/** The settings screen's sections, categories and searchable settings, in display order. */
export type SettingsSection = { id: string; label: string; path: string; permission: string; scope: string; keywords: readonly string[] };
export type SettingsCategory = { id: string; label: string; detail: string; sections: readonly string[] };
export type SearchableSetting = { id: string; section: string; label: string; detail: string; keywords: readonly string[] };

const section = (id: string, label: string, permission: string, scope: string, keywords: string): SettingsSection => ({
  id,
  label,
  path: `/app/settings/${id}`,
  permission,
  scope,
  keywords: keywords.split(', '),
});

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  section('overview', 'Overview', 'settings.view', 'overview', 'status, health, summary, setup'),
  section('profile', 'Organization', 'settings.manage_general', 'organization', 'profile, support, email, phone, workspace, slug'),
  section('localization', 'Localization', 'settings.manage_general', 'organization', 'timezone, locale, currency, date, time, week'),
  section('business-hours', 'Business hours', 'settings.manage_workflows', 'organization', 'hours, open, closed, schedule, availability'),
  section('customers', 'Customers', 'settings.manage_workflows', 'organization', 'duplicates, archive, contacts, customer rules'),
  section('inbox', 'Inbox', 'settings.manage_workflows', 'organization', 'conversation, assignment, notes, reopen, unread'),
  section('commerce', 'Commerce', 'settings.manage_workflows', 'organization', 'orders, products, catalogues, currency, order number'),
  section('tasks-tickets', 'Tasks & tickets', 'settings.manage_workflows', 'organization', 'sla, priority, ticket, task, response'),
  section('notifications', 'Notifications', 'settings.manage_notifications', 'user', 'email, in-app, sound, desktop, alerts'),
  section('appearance', 'Appearance', 'settings.manage_appearance', 'user', 'theme, dark, light, density, sidebar, motion'),
  section('team', 'Team & roles', 'settings.view', 'system', 'users, roles, permissions, members, invitations'),
  section('integrations', 'Integrations', 'settings.manage_whatsapp', 'integration', 'whatsapp, email, webhook, storage, secrets'),
  section('automations-ai', 'Automations & AI', 'settings.view', 'integration', 'automation, ai, copilot, worker, dry run'),
  section('billing', 'Billing & plan', 'settings.view', 'system', 'billing, plan, limits, usage, subscription'),
  section('security', 'Security', 'settings.manage_security', 'system', 'password, session, jwt, authentication, owner'),
  section('data', 'Data & privacy', 'settings.manage_security', 'system', 'retention, export, delete, audit, attachments'),
  section('system', 'System', 'settings.view', 'system', 'version, environment, api, database, live send'),
];

export const SETTINGS_CATEGORIES: readonly SettingsCategory[] = [
  { id: 'workspace', label: 'Workspace', detail: 'Identity, regional defaults, and availability', sections: ['overview', 'profile', 'localization', 'business-hours'] },
  { id: 'operations', label: 'Operations', detail: 'Customer, inbox, commerce, and ticket workflows', sections: ['customers', 'inbox', 'commerce', 'tasks-tickets'] },
  { id: 'personal', label: 'Personal', detail: 'Your notifications and display preferences', sections: ['notifications', 'appearance'] },
  { id: 'connections', label: 'Connections', detail: 'Messaging channels, automations, and AI', sections: ['integrations', 'automations-ai'] },
  { id: 'administration', label: 'Administration', detail: 'Team, billing, security, data, and diagnostics', sections: ['team', 'billing', 'security', 'data', 'system'] },
];

const setting = (id: string, sectionId: string, label: string, detail: string, keywords: string): SearchableSetting => ({
  id,
  section: sectionId,
  label,
  detail,
  keywords: keywords.split(', '),
});

export const SEARCHABLE_SETTINGS: readonly SearchableSetting[] = [
  setting('workspace-brand', 'profile', 'Workspace branding', 'Logo, brand color, and public support identity.', 'logo, brand, color, identity, public name'),
  setting('support-contact', 'profile', 'Support contact', 'Support email and phone shown across the workspace.', 'support, email, phone, contact'),
  setting('locale-currency', 'localization', 'Currency, locale, and date formats', 'Regional defaults for commerce and timestamps.', 'currency, timezone, locale, date, time, week'),
  setting('business-hours', 'business-hours', 'Business hours', 'Weekly operating schedule and future holiday exceptions.', 'hours, schedule, holiday, availability'),
  setting('customer-fields', 'customers', 'Customer fields and merge policy', 'Duplicate detection, archive behavior, custom fields, tags, and merge rules.', 'customer, fields, tags, merge, duplicate'),
  setting('conversation-rules', 'inbox', 'Conversation rules', 'Assignment, reopen, auto-close, and required note rules.', 'conversation, reopen, auto close, assignment, notes'),
  setting('order-defaults', 'commerce', 'Order defaults', 'Currency, order numbers, fees, tax labels, statuses, and cancellation reasons.', 'order, tax, fee, status, cancel'),
  setting('sla', 'tasks-tickets', 'SLA and ticket closure', 'SLA warning hours, first-response target, and close-note requirement.', 'sla, first response, tickets, closure, priority'),
  setting('notification-routing', 'notifications', 'Notification routing', 'Who receives assigned-agent, manager, and team-wide alerts.', 'notifications, routing, manager, assigned, team'),
  setting('team-defaults', 'team', 'Team defaults', 'Default owner, assignment fallback, working queues, roles, and risky permissions.', 'team, owner, fallback, queue, roles'),
  setting('integration-health', 'integrations', 'Integration health', 'WhatsApp health, email/SMS, webhooks, object storage, and template sync.', 'whatsapp, email, sms, webhook, token, template'),
  setting('automation-ai-providers', 'automations-ai', 'Automation and AI providers', 'Automation rules, AI readiness, provider setup, and human-review send policy.', 'automation, ai, provider, copilot, human review'),
  setting('billing-plan', 'billing', 'Billing and plan limits', 'Current plan, usage limits, subscription status, and billing owner.', 'billing, plan, limits, usage, subscription'),
  setting('security-center', 'security', 'Security center', 'Session lifetime, password rules, owner transfer, and risky-permission review.', 'security, session, password, owner, permission'),
  setting('data-governance', 'data', 'Data governance', 'Retention, exports, attachment limits, hard-delete policy, and audit trail.', 'retention, export, attachments, delete, audit'),
  setting('system-diagnostics', 'system', 'System diagnostics', 'Version, readiness, queue/worker status, live-send policy, and environment mode.', 'system, version, ready, queue, worker, live send'),
];

const ALIASES: Readonly<Record<string, string>> = { general: 'profile', workflows: 'tasks-tickets', whatsapp: 'integrations' };

export function resolveSection(param: string | undefined): string {
  if (!param) return 'overview';
  const aliased = ALIASES[param];
  if (aliased) return aliased;
  return SETTINGS_SECTIONS.some((s) => s.id === param) ? param : 'overview';
}

export function sectionById(id: string): SettingsSection {
  return SETTINGS_SECTIONS.find((s) => s.id === id) ?? SETTINGS_SECTIONS[0]!;
}

export function categoryOf(sectionId: string): string {
  return SETTINGS_CATEGORIES.find((c) => c.sections.includes(sectionId))?.id ?? 'workspace';
}

export type SettingsSearch = { sections: SettingsSection[]; settings: SearchableSetting[] };

export function searchSettings(query: string, permitted: readonly SettingsSection[]): SettingsSearch {
  const q = query.trim().toLowerCase();
  if (q === '') return { sections: [], settings: [] };
  const ids = new Set(permitted.map((s) => s.id));
  return {
    sections: permitted.filter((s) => [s.label, s.scope, ...s.keywords].join(' ').toLowerCase().includes(q)),
    settings: SEARCHABLE_SETTINGS.filter((s) => ids.has(s.section) && [s.label, s.detail, ...s.keywords].join(' ').toLowerCase().includes(q)),
  };
}
