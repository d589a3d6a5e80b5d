/** Tones of the shared status badge; "error" is drawn as danger. */
export type BadgeTone = 'neutral' | 'info' | 'success' | 'warning' | 'error';

const CONNECTION_STATUS: Readonly<Record<string, { label: string; tone: BadgeTone }>> = {
  draft: { label: 'Draft', tone: 'neutral' },
  configured: { label: 'Configured', tone: 'info' },
  verified: { label: 'Verified', tone: 'info' },
  active: { label: 'Active', tone: 'success' },
  disabled: { label: 'Disabled', tone: 'neutral' },
  error: { label: 'Error', tone: 'error' },
};

/** Label and tone of a connection status; an unknown status is shown as it comes, neutral. */
export function connectionStatus(status: string): { label: string; tone: BadgeTone } {
  return Object.hasOwn(CONNECTION_STATUS, status) ? CONNECTION_STATUS[status]! : { label: status, tone: 'neutral' };
}

export function flowTone(status: string): BadgeTone {
  if (status === 'published') return 'success';
  if (status === 'deprecated') return 'neutral';
  return 'warning';
}

export function flowLabel(status: string): string {
  return status === '' ? status : status[0]!.toUpperCase() + status.slice(1);
}

/** Local date and time, or "Not recorded". */
export function recordedTime(iso: string | undefined): string {
  if (!iso) return 'Not recorded';
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? 'Not recorded' : d.toLocaleString();
}

export function templateCount(n: number): string {
  return `${n} synced text ${n === 1 ? 'template' : 'templates'}`;
}

/** Which actions a WhatsApp connection offers in its status. */
export function whatsappActions(status: string): { verify: boolean; subscribe: boolean; templates: boolean } {
  return {
    verify: status === 'configured' || status === 'verified' || status === 'error',
    subscribe: status === 'verified',
    templates: status === 'active',
  };
}

export function instagramActions(status: string): { verify: boolean; activate: boolean; edit: boolean } {
  return {
    verify: status === 'configured' || status === 'error',
    activate: status === 'verified',
    edit: status === 'active',
  };
}
