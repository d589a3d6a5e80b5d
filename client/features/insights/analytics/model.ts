import { asList, asNumber, asRecord, asText } from '../shared/format';

export type AnalyticsPreset = 'today' | 'last_7_days' | 'last_30_days' | 'this_month';

export const PRESETS: readonly { value: AnalyticsPreset; label: string }[] = [
  { value: 'today', label: 'Today' },
  { value: 'last_7_days', label: 'Last 7 days' },
  { value: 'last_30_days', label: 'Last 30 days' },
  { value: 'this_month', label: 'This month' },
];

export type AnalyticsFilters = { dateRange: { preset: AnalyticsPreset; from: string; to: string }; agentId: string; channel: string };
export type OverviewMetric = { label: string; value: string | number; change?: number; changeLabel?: string; trend?: string };
export type SeriesPoint = { date: string; value: number };
export type BroadcastPerf = { sent: number; delivered: number; read: number; failed: number; deliveryRate: number; readRate: number };
export type AgentMetric = { agentId: string; name: string; openTickets: number; resolvedTickets: number; openConversations: number };

export type AnalyticsOverview = {
  metrics: OverviewMetric[];
  conversationSeries: SeriesPoint[];
  ticketSeries: SeriesPoint[];
  broadcastSeries: SeriesPoint[];
  revenueSeries: SeriesPoint[];
  ticketStatus: Record<string, number>;
  ticketPriority: Record<string, number>;
  broadcastPerf: BroadcastPerf;
  agentMetrics: AgentMetric[];
};

export const EMPTY_PERF: BroadcastPerf = { sent: 0, delivered: 0, read: 0, failed: 0, deliveryRate: 0, readRate: 0 };

/** Days the server is asked for: a week for the short presets, a month otherwise. */
export function daysFor(preset: AnalyticsPreset): number {
  return preset === 'today' || preset === 'last_7_days' ? 7 : 30;
}

const day = (d: Date) => d.toISOString().slice(0, 10);

/** The preset's own dates; they stay in the filter (only the number of days is sent). */
export function presetRange(preset: AnalyticsPreset, now: Date = new Date()): { preset: AnalyticsPreset; from: string; to: string } {
  const to = day(now);
  if (preset === 'today') return { preset, from: to, to };
  if (preset === 'this_month') return { preset, from: day(new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1))), to };
  const back = preset === 'last_7_days' ? 6 : 29;
  return { preset, from: day(new Date(now.getTime() - back * 86_400_000)), to };
}

function optional<T>(value: unknown, read: (v: unknown) => T | undefined): T | undefined {
  return value === null || value === undefined ? undefined : read(value);
}

function readMetric(raw: unknown): OverviewMetric {
  const w = asRecord(raw);
  const value = typeof w.value === 'number' || typeof w.value === 'string' ? w.value : '';
  const metric: OverviewMetric = { label: asText(w.label), value };
  const change = optional(w.change, (v) => (typeof v === 'number' ? v : undefined));
  const changeLabel = optional(w.change_label, (v) => (typeof v === 'string' ? v : undefined));
  const trend = optional(w.trend, (v) => (typeof v === 'string' ? v : undefined));
  if (change !== undefined) metric.change = change;
  if (changeLabel !== undefined) metric.changeLabel = changeLabel;
  if (trend !== undefined) metric.trend = trend;
  return metric;
}

function readSeries(raw: unknown): SeriesPoint[] {
  return asList(raw).map((p) => {
    const w = asRecord(p);
    return { date: asText(w.date), value: asNumber(w.value) };
  });
}

function readCounts(raw: unknown): Record<string, number> {
  return Object.fromEntries(Object.entries(asRecord(raw)).map(([k, v]) => [k, asNumber(v)]));
}

export function readBroadcastPerf(raw: unknown): BroadcastPerf {
  const w = asRecord(raw);
  const sent = asNumber(w.total_sent);
  const delivered = asNumber(w.total_delivered);
  return { sent, delivered, read: asNumber(w.total_read), failed: sent - delivered, deliveryRate: asNumber(w.avg_delivery_rate), readRate: asNumber(w.avg_open_rate) };
}

function readAgent(raw: unknown): AgentMetric {
  const w = asRecord(raw);
  const resolved = asNumber(w.tickets_resolved);
  return {
    agentId: asText(w.membership_id),
    name: asText(w.display_name),
    openTickets: asNumber(w.tickets_assigned) - resolved,
    resolvedTickets: resolved,
    openConversations: asNumber(w.conversations_handled),
  };
}

/** The wire overview as the screen uses it. The revenue series is read when the server sends one. */
export function readAnalyticsOverview(raw: unknown): AnalyticsOverview {
  const w = asRecord(raw);
  return {
    metrics: asList(w.metrics).map(readMetric),
    conversationSeries: readSeries(w.conversation_series),
    ticketSeries: readSeries(w.ticket_series),
    broadcastSeries: readSeries(w.broadcast_series),
    revenueSeries: readSeries(w.revenue_series),
    ticketStatus: readCounts(w.ticket_status_distribution),
    ticketPriority: readCounts(w.ticket_priority_distribution),
    broadcastPerf: readBroadcastPerf(w.broadcast_performance),
    agentMetrics: asList(w.agent_metrics).map(readAgent),
  };
}
