export type StatusTone = 'info' | 'success' | 'warning' | 'error' | 'neutral';

const toneOf: Readonly<Record<string, StatusTone>> = {
  open: 'info',
  in_progress: 'info',
  scheduled: 'info',
  queued: 'info',
  active: 'success',
  enabled: 'success',
  success: 'success',
  delivered: 'success',
  resolved: 'success',
  completed: 'success',
  pending: 'warning',
  waiting: 'warning',
  paused: 'warning',
  warning: 'warning',
  failed: 'error',
  error: 'error',
  overdue: 'error',
};

export function statusTone(status: string): StatusTone {
  return Object.hasOwn(toneOf, status) ? (toneOf[status] ?? 'neutral') : 'neutral';
}

export function statusLabel(status: string, label?: string): string {
  return label ?? status.replaceAll('_', ' ');
}
