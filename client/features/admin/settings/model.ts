import { asList, asRecord, flag, integer, text, type WireRecord } from '../wire';

export type Weekday = 'monday' | 'tuesday' | 'wednesday' | 'thursday' | 'friday' | 'saturday' | 'sunday';
export const WEEKDAYS: readonly Weekday[] = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];

export type BusinessHoursEntry = { day: Weekday; enabled: boolean; openTime: string; closeTime: string };

export type OrganizationSettings = {
  organizationName: string;
  workspaceName: string;
  supportEmail: string;
  supportPhone: string;
  country: string;
  currency: string;
  timezone: string;
  locale: string;
  dateFormat: string;
  timeFormat: string;
  weekStartsOn: string;
  defaultTicketPriority: string;
  defaultTicketCategory: string;
  autoAssign: boolean;
  slaHours: number;
  firstResponseMinutes: number;
  requireNotesOnClose: boolean;
  defaultConversationStatus: string;
  defaultOrderStatus: string;
  customerArchiveBehavior: string;
  allowBroadcasts: boolean;
  allowTicketCreationFromInbox: boolean;
  businessHours: BusinessHoursEntry[];
  updatedAt: string;
};

export const INITIAL_SETTINGS: OrganizationSettings = {
  organizationName: '',
  workspaceName: '',
  supportEmail: '',
  supportPhone: '',
  country: '',
  currency: 'KES',
  timezone: 'Africa/Nairobi',
  locale: 'en-KE',
  dateFormat: 'DD/MM/YYYY',
  timeFormat: '24h',
  weekStartsOn: 'monday',
  defaultTicketPriority: 'normal',
  defaultTicketCategory: 'general',
  autoAssign: false,
  slaHours: 24,
  firstResponseMinutes: 60,
  requireNotesOnClose: false,
  defaultConversationStatus: 'open',
  defaultOrderStatus: 'pending',
  customerArchiveBehavior: 'hide',
  allowBroadcasts: true,
  allowTicketCreationFromInbox: true,
  businessHours: [],
  updatedAt: '',
};

export type SettingsInput = Partial<Omit<OrganizationSettings, 'updatedAt' | 'defaultOrderStatus'>>;

type Sent = Exclude<keyof SettingsInput, 'organizationName' | 'workspaceName' | 'businessHours'>;
const WIRE: Record<Sent, string> = {
  supportEmail: 'support_email',
  supportPhone: 'support_phone',
  currency: 'currency',
  country: 'country',
  timezone: 'timezone',
  locale: 'locale',
  dateFormat: 'date_format',
  timeFormat: 'time_format',
  weekStartsOn: 'week_starts_on',
  autoAssign: 'auto_assign',
  slaHours: 'sla_hours',
  firstResponseMinutes: 'first_response_minutes',
  requireNotesOnClose: 'require_notes_on_close',
  defaultTicketPriority: 'default_ticket_priority',
  defaultTicketCategory: 'default_ticket_category',
  defaultConversationStatus: 'default_conversation_status',
  customerArchiveBehavior: 'customer_archive_behavior',
  allowBroadcasts: 'allow_broadcasts',
  allowTicketCreationFromInbox: 'allow_ticket_creation_from_inbox',
};

function readHours(value: unknown): BusinessHoursEntry {
  const w = asRecord(value);
  return { day: text(w.day) as Weekday, enabled: flag(w.enabled), openTime: text(w.open_time), closeTime: text(w.close_time) };
}

export function readSettings(wire: unknown, current: OrganizationSettings, organizationName: string | undefined, now = new Date()): OrganizationSettings {
  const w: WireRecord = asRecord(wire);
  const next: OrganizationSettings = { ...current };
  const strings: Sent[] = [
    'supportEmail', 'supportPhone', 'currency', 'country', 'timezone', 'locale', 'dateFormat', 'timeFormat',
    'defaultTicketPriority', 'defaultTicketCategory', 'defaultConversationStatus',
  ];
  for (const key of strings) if (w[WIRE[key]] !== undefined) (next as Record<string, unknown>)[key] = text(w[WIRE[key]]);
  for (const key of ['autoAssign', 'requireNotesOnClose', 'allowBroadcasts', 'allowTicketCreationFromInbox'] as const) {
    next[key] = flag(w[WIRE[key]], current[key]);
  }
  next.slaHours = integer(w.sla_hours, current.slaHours);
  next.firstResponseMinutes = integer(w.first_response_minutes, current.firstResponseMinutes);
  next.weekStartsOn = text(w.week_starts_on) === 'sunday' ? 'sunday' : 'monday';
  next.customerArchiveBehavior = text(w.customer_archive_behavior) === 'show' ? 'show' : 'hide';
  if (Array.isArray(w.business_hours)) next.businessHours = asList(w.business_hours).map(readHours);
  if (organizationName) next.organizationName = organizationName;
  next.updatedAt = now.toISOString();
  return next;
}

/** Only fields present are sent; the names are never sent. */
export function settingsBody(input: SettingsInput): WireRecord {
  const body: WireRecord = {};
  for (const [key, wireName] of Object.entries(WIRE) as [Sent, string][]) {
    if (input[key] !== undefined) body[wireName] = input[key];
  }
  if (input.businessHours) {
    body.business_hours = input.businessHours.map((h) => ({ day: h.day, enabled: h.enabled, open_time: h.openTime, close_time: h.closeTime }));
  }
  return body;
}

const capitalised = (day: string) => day.charAt(0).toUpperCase() + day.slice(1);

/** The message that stops a business-hours save, or undefined when it may be saved. */
export function businessHoursProblem(rows: readonly BusinessHoursEntry[]): string | undefined {
  const ordered = WEEKDAYS.flatMap((d) => rows.filter((r) => r.day === d));
  const enabled = ordered.filter((r) => r.enabled);
  const wrong = enabled.find((r) => !(r.openTime < r.closeTime));
  if (wrong) return `${capitalised(wrong.day)} closes before it opens.`;
  if (enabled.length === 0) return 'Enable at least one open day before saving business hours.';
  return undefined;
}

export { capitalised as dayLabel };
