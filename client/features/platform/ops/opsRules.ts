/** Vocabulary and display rules of the operations sections (billing, queues, incidents, audit). */
export type Queue = 'automation' | 'broadcast' | 'media';
export type Tone = 'success' | 'error' | 'warning' | 'info' | 'neutral';

export const QUEUES: readonly { id: Queue; label: string }[] = [
  { id: 'automation', label: 'Automation' },
  { id: 'broadcast', label: 'Broadcast' },
  { id: 'media', label: 'Media' },
];

const QUEUE_RULES: Record<Queue, { statuses: readonly string[]; retry: readonly string[]; cancel: readonly string[] }> = {
  automation: { statuses: ['queued', 'leased', 'processed', 'failed', 'cancelled'], retry: ['failed'], cancel: ['queued', 'failed'] },
  broadcast: { statuses: ['queued', 'leased', 'completed', 'retry_scheduled', 'failed', 'cancelled'], retry: [], cancel: [] },
  media: {
    statuses: ['pending', 'leased', 'downloading', 'validating', 'scanning', 'storing', 'retry_scheduled', 'completed', 'quarantined', 'failed', 'cancelled'],
    retry: ['failed'],
    cancel: ['pending', 'retry_scheduled'],
  },
};

export function queueLabel(queue: Queue): string {
  return QUEUES.find((q) => q.id === queue)?.label ?? queue;
}
export function queueStatuses(queue: Queue): readonly string[] {
  return QUEUE_RULES[queue].statuses;
}
export function canRetry(queue: Queue, status: string): boolean {
  return QUEUE_RULES[queue].retry.includes(status);
}
export function canCancel(queue: Queue, status: string): boolean {
  return QUEUE_RULES[queue].cancel.includes(status);
}
/** The broadcast queue offers no row actions whatever the status. */
export function hasRowActions(queue: Queue): boolean {
  return queue !== 'broadcast';
}

export const BUCKETS: readonly { id: 'queued' | 'active' | 'completed' | 'failed' | 'other'; tone: Tone }[] = [
  { id: 'queued', tone: 'warning' },
  { id: 'active', tone: 'info' },
  { id: 'completed', tone: 'success' },
  { id: 'failed', tone: 'error' },
  { id: 'other', tone: 'neutral' },
];

export function jobStatusTone(status: string): Tone {
  if (status === 'completed' || status === 'processed') return 'success';
  if (status === 'failed' || status === 'quarantined') return 'error';
  if (status === 'queued' || status === 'pending' || status === 'retry_scheduled') return 'warning';
  if (status === 'cancelled') return 'neutral';
  return 'info';
}

/** "3 / 5"; unknown attempts read 0, an unknown maximum "N/A". */
export function attemptsText(attempts: number | undefined, max: number | undefined): string {
  return `${attempts ?? 0} / ${max === undefined ? 'N/A' : max}`;
}

export const SUBSCRIPTION_STATUSES: readonly { value: string; label: string }[] = [
  { value: 'pending_setup', label: 'Pending setup' },
  { value: 'active', label: 'Active' },
  { value: 'past_due', label: 'Past due' },
  { value: 'grace', label: 'Grace' },
  { value: 'read_only', label: 'Read-only' },
  { value: 'cancelled', label: 'Cancelled' },
];

export function subscriptionTone(status: string): Tone {
  if (status === 'active') return 'success';
  if (status === 'past_due' || status === 'grace' || status === 'pending_setup') return 'warning';
  if (status === 'read_only' || status === 'cancelled') return 'error';
  return 'neutral';
}

const moneyFormats = new Map<string, Intl.NumberFormat>();

/** Minor units (hundredths) as an en-KE currency amount; a currency the formatter refuses reads "KES 12.00". */
export function formatKobo(kobo: number | undefined, currency = 'KES'): string {
  if (kobo === undefined || !Number.isFinite(kobo)) return 'N/A';
  const amount = kobo / 100;
  const code = currency || 'KES';
  try {
    let f = moneyFormats.get(code);
    if (!f) {
      f = new Intl.NumberFormat('en-KE', { style: 'currency', currency: code, minimumFractionDigits: 2, maximumFractionDigits: 2 });
      moneyFormats.set(code, f);
    }
    return f.format(amount);
  } catch {
    return `${code} ${amount.toFixed(2)}`;
  }
}

const dayMonthYear = new Intl.DateTimeFormat('en-KE', { day: '2-digit', month: 'short', year: 'numeric', timeZone: 'UTC' });
const dayMonth = new Intl.DateTimeFormat('en-KE', { day: '2-digit', month: 'short', timeZone: 'UTC' });
const dateTime = new Intl.DateTimeFormat('en-KE', { dateStyle: 'medium', timeStyle: 'short' });

function parsed(iso: string | undefined): Date | undefined {
  if (!iso) return undefined;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? undefined : d;
}

export function shortDate(iso: string | undefined): string {
  const d = parsed(iso);
  return d ? dayMonthYear.format(d) : 'N/A';
}
export function dayAndMonth(iso: string | undefined): string {
  const d = parsed(iso);
  return d ? dayMonth.format(d) : 'N/A';
}
export function dateAndTime(iso: string | undefined): string {
  const d = parsed(iso);
  return d ? dateTime.format(d) : 'N/A';
}
/** "d MMM yyyy, HH:mm" in local time. */
export function drawerTime(iso: string | undefined): string {
  const d = parsed(iso);
  if (!d) return 'N/A';
  const month = d.toLocaleString('en-KE', { month: 'short' });
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getDate()} ${month} ${d.getFullYear()}, ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export const SIGNAL_LABELS: Readonly<Record<string, string>> = {
  automation_job: 'Automation job',
  broadcast_job: 'Broadcast job',
  media_job: 'Media job',
  webhook_event: 'Webhook event',
  provider_attempt: 'Provider attempt',
};

export function signalLabel(type: string): string {
  return SIGNAL_LABELS[type] ?? type.replaceAll('_', ' ');
}

export function incidentTone(severity: string): Tone {
  return severity === 'critical' ? 'error' : severity === 'warning' ? 'warning' : 'info';
}

export function signalCountText(n: number): string {
  return `${n} ${n === 1 ? 'signal' : 'signals'}`;
}

/** Pages of `size`; at least one. */
export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

const SECRET_WORDS = ['token', 'secret', 'password', 'credential', 'authorization', 'cookie', 'jwt', 'key', 'payload', 'stack', 'trace'];

/** An audit drawer value: secrets masked, empties "N/A", long texts cut at 157 characters with "...". */
export function auditValue(field: string, value: unknown): string {
  const name = field.toLowerCase();
  if (SECRET_WORDS.some((w) => name.includes(w))) return 'Masked';
  if (value === undefined || value === null || value === '') return 'N/A';
  const t = typeof value === 'string' ? value : JSON.stringify(value);
  return t.length > 160 ? `${t.slice(0, 157)}...` : t;
}

export function auditSeverityTone(severity: string): Tone {
  return severity === 'critical' ? 'error' : severity === 'warning' ? 'warning' : 'neutral';
}

export function healthTone(status: string): Tone {
  return status === 'healthy' ? 'success' : status === 'at_risk' ? 'error' : 'warning';
}

export function ticketStatusTone(status: string): Tone {
  if (status === 'resolved' || status === 'closed') return 'success';
  return status === 'reopened' ? 'error' : 'warning';
}

export function priorityTone(priority: string): Tone {
  return priority === 'urgent' ? 'error' : priority === 'high' ? 'warning' : 'neutral';
}
