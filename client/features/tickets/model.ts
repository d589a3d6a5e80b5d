export type TicketStatus = 'open' | 'in_progress' | 'waiting_on_customer' | 'resolved' | 'closed' | 'reopened';
export type TicketPriority = 'low' | 'normal' | 'high' | 'urgent';
export type TicketCategory =
  | 'general'
  | 'order_issue'
  | 'payment_issue'
  | 'delivery_issue'
  | 'product_question'
  | 'complaint'
  | 'technical'
  | 'other';
export type TicketSource = 'manual' | 'order' | 'inbox';

export const TICKET_STATUSES: readonly TicketStatus[] = ['open', 'in_progress', 'waiting_on_customer', 'resolved', 'closed', 'reopened'];
export const TICKET_PRIORITIES: readonly TicketPriority[] = ['low', 'normal', 'high', 'urgent'];
export const TICKET_CATEGORIES: readonly TicketCategory[] = [
  'general',
  'order_issue',
  'payment_issue',
  'delivery_issue',
  'product_question',
  'complaint',
  'technical',
  'other',
];

export const STATUS_LABELS: Readonly<Record<TicketStatus, string>> = {
  open: 'Open',
  in_progress: 'In progress',
  waiting_on_customer: 'Waiting on customer',
  resolved: 'Resolved',
  closed: 'Closed',
  reopened: 'Reopened',
};
export const PRIORITY_LABELS: Readonly<Record<TicketPriority, string>> = { low: 'Low', normal: 'Normal', high: 'High', urgent: 'Urgent' };
export const CATEGORY_LABELS: Readonly<Record<TicketCategory, string>> = {
  general: 'General',
  order_issue: 'Order issue',
  payment_issue: 'Payment issue',
  delivery_issue: 'Delivery issue',
  product_question: 'Product question',
  complaint: 'Complaint',
  technical: 'Technical',
  other: 'Other',
};

export type TicketNote = { id: string; body: string; authorId: string; createdAt: string; authorName?: string };

export type TicketEvent = { id: string; event: string; detail?: string; agentId?: string; createdAt: string; agentName?: string };

export type Ticket = {
  id: string;
  ticketNumber: string;
  title: string;
  description: string;
  status: string;
  priority: string;
  category: string;
  customerId: string;
  /** The linked customer's name as the server knows it; empty when none. */
  customerName: string;
  conversationId?: string;
  orderId?: string;
  source: string;
  assignedAgentId?: string;
  createdBy: string;
  createdAt: string;
  updatedAt: string;
  resolvedAt?: string;
  closedAt?: string;
  dueAt?: string;
  tags: string[];
  internalNotes: TicketNote[];
  timeline: TicketEvent[];
  version?: number;
  /** True for a record read from the detail endpoint, false for a list summary. */
  full: boolean;
};

export type TicketFilters = {
  search: string;
  status: string;
  priority: string;
  category: string;
  assignedAgentId: string;
  customerId: string;
  page: number;
  pageSize: number;
};

export const DEFAULT_TICKET_FILTERS: TicketFilters = {
  search: '',
  status: 'all',
  priority: 'all',
  category: 'all',
  assignedAgentId: 'all',
  customerId: 'all',
  page: 1,
  pageSize: 20,
};

export type TicketFormValues = {
  title: string;
  description?: string;
  customerId?: string;
  conversationId?: string;
  orderId?: string;
  source?: TicketSource;
  status?: string;
  priority?: string;
  category?: string;
  assignedAgentId?: string;
  dueAt?: string;
  tags?: string[];
};

export type TicketChanges = Partial<Pick<Ticket, 'title' | 'description' | 'priority' | 'category' | 'dueAt' | 'tags'>> & {
  assignedAgentId?: string | null;
};

export type TeamMember = { id: string; name: string; email: string };

const TRANSITIONS: Readonly<Record<string, readonly TicketStatus[]>> = {
  open: ['in_progress', 'resolved'],
  reopened: ['in_progress', 'resolved'],
  in_progress: ['waiting_on_customer', 'resolved'],
  waiting_on_customer: ['in_progress', 'resolved'],
  resolved: ['closed', 'reopened'],
  closed: ['reopened'],
};

/** The only statuses offered after `status`. */
export function nextStatuses(status: string): readonly TicketStatus[] {
  return TRANSITIONS[status] ?? [];
}

export const isDone = (status: string) => status === 'resolved' || status === 'closed';

/** Past its due time while still being worked on. */
export function isOverdue(ticket: Pick<Ticket, 'dueAt' | 'status'>, now: Date = new Date()): boolean {
  return isPastDue(ticket.dueAt, now) && !isDone(ticket.status);
}

/** The list marks any past due time, whatever the status. */
export function isPastDue(dueAt: string | undefined, now: Date = new Date()): boolean {
  if (!dueAt) return false;
  const due = new Date(dueAt).getTime();
  return Number.isFinite(due) && due < now.getTime();
}

/** Tone names of the shared status badge. */
export function detailStatusTone(status: string): string {
  if (status === 'resolved' || status === 'closed' || status === 'in_progress') return status;
  if (status === 'waiting_on_customer') return 'waiting';
  return 'open';
}

export function listStatusTone(status: string): string {
  const tones: Record<string, string> = {
    open: 'open',
    in_progress: 'in_progress',
    waiting_on_customer: 'waiting',
    resolved: 'resolved',
    closed: 'closed',
    reopened: 'pending',
  };
  return tones[status] ?? 'neutral';
}

export function priorityTone(priority: string): string {
  if (priority === 'urgent') return 'error';
  if (priority === 'high') return 'overdue';
  return 'neutral';
}

export function priorityDot(priority: string): 'error' | 'warning' | 'info' | 'muted' {
  if (priority === 'urgent') return 'error';
  if (priority === 'high') return 'warning';
  if (priority === 'normal') return 'info';
  return 'muted';
}

export const spaced = (value: string) => value.replaceAll('_', ' ');

export function capitalised(value: string): string {
  const text = spaced(value);
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function statusLabel(status: string): string {
  return (STATUS_LABELS as Record<string, string | undefined>)[status] ?? spaced(status);
}

export type EventIcon = 'success' | 'warning' | 'accent' | 'info' | 'error' | 'neutral' | 'muted';

/** The timeline icon: chosen by the first matching word in the event. */
export function eventIcon(event: string): EventIcon {
  const e = event.toLowerCase();
  const rules: [string[], EventIcon][] = [
    [['resolv', 'close'], 'success'],
    [['reopen'], 'warning'],
    [['assign'], 'accent'],
    [['note', 'comment'], 'info'],
    [['cancel', 'fail'], 'error'],
    [['status', 'transit'], 'neutral'],
  ];
  for (const [words, icon] of rules) {
    if (words.some((w) => e.includes(w))) return icon;
  }
  return 'muted';
}

export const newestFirst = <T extends { createdAt: string }>(items: readonly T[]): T[] =>
  [...items].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
