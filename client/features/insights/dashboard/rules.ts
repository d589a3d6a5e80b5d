import { asList, asNumber, asRecord, asText, groupDigits, isRecord, spaced } from '../shared/format';

export type DashboardRange = '7d' | '30d' | '90d';
export type DashboardView = 'operator' | 'manager' | 'owner';

export const RANGES: readonly { value: DashboardRange; label: string }[] = [
  { value: '7d', label: 'Last 7 days' },
  { value: '30d', label: 'Last 30 days' },
  { value: '90d', label: 'Last 90 days' },
];

export function rangeLabel(range: string): string | undefined {
  return RANGES.find((r) => r.value === range)?.label;
}

const VIEW_LABELS: Record<DashboardView, string> = { operator: 'Operator', manager: 'Manager', owner: 'Owner' };

/** The views a user may pick: operator always, the others by permission. */
export function offeredViews(can: (key: string) => boolean): { value: DashboardView; label: string }[] {
  const views: DashboardView[] = ['operator'];
  if (can('dashboard.view_team_metrics') || can('team.view')) views.push('manager');
  if (can('settings.manage_general') || can('settings.view')) views.push('owner');
  return views.map((value) => ({ value, label: VIEW_LABELS[value] }));
}

export function effectiveView(chosen: DashboardView, offered: readonly { value: DashboardView }[]): DashboardView {
  return offered.some((v) => v.value === chosen) ? chosen : 'operator';
}

/** The text of any figure the server sends. */
export function metricValueText(value: unknown): string {
  if (value === undefined || value === null) return 'N/A';
  if (typeof value === 'number') return Number.isFinite(value) ? groupDigits(value) : 'N/A';
  if (typeof value === 'string') return value === '' ? 'N/A' : value;
  if (isRecord(value) && 'current' in value) {
    const current = value.current;
    if (isRecord(current)) {
      const entries = Object.entries(current);
      if (entries.length === 0) return 'N/A';
      return entries.map(([name, v]) => `${name} ${typeof v === 'number' ? groupDigits(v) : String(v)}`).join(', ');
    }
    return String(current);
  }
  return 'N/A';
}

export function durationText(seconds: unknown): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return 'N/A';
  if (seconds < 60) return `${Math.round(seconds)}s`;
  const m = Math.round(seconds / 60);
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? `${h}h` : `${h}h ${r}m`;
}

export function outcomeText(value: unknown): string {
  if (typeof value === 'number') return durationText(value);
  if (isRecord(value) && value.status === 'unavailable') return 'Not captured';
  return 'N/A';
}

export type SnapshotMetric = { id: string; label: string; sectionLabel: string; value: string; icon: SnapshotIcon };
export type SnapshotIcon = 'conversations' | 'customers' | 'orders' | 'tickets' | 'broadcasts' | 'revenue' | 'tags' | 'neutral';

const PREFERRED: Record<string, readonly string[]> = {
  conversations: ['total_in_range', 'open'],
  customers: ['total_active', 'new_in_range'],
  orders: ['total_in_range', 'gross_order_value'],
  tickets: ['open', 'resolved_in_range'],
  broadcasts: ['completed_broadcasts', 'recipients_queued'],
  tasks: ['open', 'overdue'],
  team: ['active_team_members', 'assigned_workload'],
};

const ICON_ORDER: readonly SnapshotIcon[] = ['conversations', 'customers', 'orders', 'tickets', 'broadcasts', 'revenue', 'tags'];

function iconFor(section: string): SnapshotIcon {
  const lower = section.toLowerCase();
  return ICON_ORDER.find((name) => lower.includes(name)) ?? 'neutral';
}

function pickMetrics(section: string, metrics: Record<string, unknown>): string[] {
  const names = Object.keys(metrics);
  const preferred = (PREFERRED[section] ?? []).filter((name) => name in metrics);
  const rest = names.filter((name) => !preferred.includes(name));
  return [...preferred, ...rest].slice(0, 2);
}

export function businessSnapshot(summary: unknown): SnapshotMetric[] {
  const out: SnapshotMetric[] = [];
  for (const [section, metrics] of Object.entries(asRecord(summary))) {
    if (!isRecord(metrics)) continue;
    for (const name of pickMetrics(section, metrics)) {
      if (out.length >= 12) return out;
      out.push({
        id: `${section}-${name}`,
        label: spaced(name),
        sectionLabel: spaced(section),
        value: metricValueText(metrics[name]),
        icon: iconFor(section),
      });
    }
  }
  return out;
}

export type PulseItem = { label: string; value: string; detail: string; route: string };

function at(root: unknown, ...path: string[]): unknown {
  let node: unknown = root;
  for (const key of path) node = asRecord(node)[key];
  return node;
}

export function workloadPulse(overview: unknown): PulseItem[] {
  const items: PulseItem[] = [
    { label: 'Open conversations', value: metricValueText(at(overview, 'summary', 'conversations', 'open')), detail: 'Queue to triage', route: '/app/inbox' },
    {
      label: 'Unassigned',
      value: metricValueText(at(overview, 'work_queues', 'team_workload', 'unassigned_workload', 'conversations')),
      detail: 'Need an owner',
      route: '/app/inbox?assignment=unassigned',
    },
    { label: 'Open tasks', value: metricValueText(at(overview, 'summary', 'tasks', 'open')), detail: 'Follow-ups in queue', route: '/app/tasks?status=open' },
    {
      label: 'Active team members',
      value: metricValueText(at(overview, 'work_queues', 'team_workload', 'active_team_members')),
      detail: 'Workspace coverage',
      route: '/app/team',
    },
  ];
  return items.filter((item) => item.value !== 'N/A');
}

export type ReadinessTone = 'available' | 'attention' | 'disabled' | 'ready' | 'neutral';
export type ChannelRow = { key: string; name: string; route: string; text: string; tone: ReadinessTone };

const READY_STATUSES = new Set(['active', 'ok', 'connected', 'configured', 'available']);

function baseReading(entry: Record<string, unknown>): { label: string; ready: boolean } {
  if (typeof entry.label === 'string') return { label: entry.label, ready: entry.ready === true };
  if (typeof entry.status === 'string') {
    return { label: entry.status === 'not_configured' ? 'Not configured' : entry.status, ready: READY_STATUSES.has(entry.status) };
  }
  return { label: 'Not configured', ready: false };
}

const CHANNELS: readonly { key: string; name: string; route: string }[] = [
  { key: 'api', name: 'Workspace API', route: '/app/settings/general' },
  { key: 'whatsapp', name: 'WhatsApp', route: '/app/settings/integrations' },
  { key: 'instagram', name: 'Instagram', route: '/app/settings/integrations' },
  { key: 'facebook_page', name: 'Facebook Page', route: '/app/settings/integrations' },
  { key: 'ai_copilot', name: 'AI Copilot', route: '/app/copilot' },
];

function readiness(key: string, entry: Record<string, unknown>): { text: string; tone: ReadinessTone } {
  const { label, ready } = baseReading(entry);
  if (key === 'api') return ready ? { text: 'Available', tone: 'available' } : { text: label, tone: 'attention' };
  if (key === 'whatsapp' && entry.status === 'not_configured' && entry.live_mode === false && entry.send_enabled === false) {
    return { text: 'Disabled for now', tone: 'disabled' };
  }
  if (key === 'instagram' && label === 'Live send enabled') return { text: 'Live-ready', tone: 'ready' };
  if (key === 'ai_copilot' && entry.status === 'not_configured') return { text: 'Not configured', tone: 'neutral' };
  if (key === 'facebook_page' && label === 'Not connected') return { text: 'Not connected', tone: 'attention' };
  return { text: label, tone: ready ? 'ready' : 'neutral' };
}

export function channelReadiness(health: unknown): ChannelRow[] {
  const all = asRecord(health);
  return CHANNELS.map((c) => ({ ...c, ...readiness(c.key, asRecord(all[c.key])) }));
}

export function severityTone(severity: unknown): 'error' | 'waiting' | 'neutral' {
  if (severity === 'critical') return 'error';
  if (severity === 'warning') return 'waiting';
  return 'neutral';
}

export type CapacityRow = { id: string; name: string; status: string; open: number; width: number };

export function capacityRows(assigned: unknown): CapacityRow[] {
  const rows = asList(assigned).slice(0, 8).map(asRecord);
  const largest = Math.max(1, ...rows.map((r) => asNumber(r.total_open_work)));
  return rows.map((r, i) => {
    const open = asNumber(r.total_open_work);
    return {
      id: asText(r.user_id, String(i)),
      name: asText(r.display_name) || 'Team member',
      status: asText(r.status) || 'active',
      open,
      width: Math.max(4, Math.round((open / largest) * 100)),
    };
  });
}

export type TrendBar = { label: string; incoming: number; resolved: number; incomingHeight: number; resolvedHeight: number };

function barHeight(value: number, j: number): number {
  return Math.max(value !== 0 ? 8 : 2, (value / j) * 100);
}

export function trendBars(buckets: unknown): TrendBar[] {
  const last = asList(buckets).slice(-10).map(asRecord);
  const j = Math.max(1, ...last.flatMap((b) => [asNumber(b.incoming), asNumber(b.resolved)]));
  return last.map((b) => {
    const incoming = asNumber(b.incoming);
    const resolved = asNumber(b.resolved);
    return { label: asText(b.label), incoming, resolved, incomingHeight: barHeight(incoming, j), resolvedHeight: barHeight(resolved, j) };
  });
}

/** "12d inactive, 2 open tickets" */
export function churnDetail(days: unknown, openTickets: unknown): string {
  const base = `${asNumber(days)}d inactive`;
  const n = asNumber(openTickets);
  if (n <= 0) return base;
  return `${base}, ${n} open ticket${n === 1 ? '' : 's'}`;
}

export function activityLine(entry: Record<string, unknown>): { action: string; detail: string } {
  return {
    action: asText(entry.action).replaceAll('.', ' '),
    detail: [asText(entry.actor_display_name), asText(entry.entity_label)].filter((t) => t !== '').join(' · '),
  };
}

