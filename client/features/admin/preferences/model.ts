import { asList, asRecord, flag, text, type WireRecord } from '../wire';

export type NotificationChannel = 'in_app' | 'desktop_mock' | 'sound_mock' | 'email_mock';
export const NOTIFICATION_CHANNELS: readonly { key: NotificationChannel; label: string }[] = [
  { key: 'in_app', label: 'In-app' },
  { key: 'desktop_mock', label: 'Desktop' },
  { key: 'sound_mock', label: 'Sound' },
  { key: 'email_mock', label: 'Email' },
];

export type NotificationPreference = { event: string; label: string; channels: Record<NotificationChannel, boolean> };

export type UserPreferences = {
  userId: string;
  appearance: 'system' | 'light' | 'dark';
  fontSize: 'small' | 'medium' | 'large';
  compactMode: boolean;
  sidebarDefaultCollapsed: boolean;
  defaultLandingPage: string;
  reduceMotion: boolean;
  emailSummaryPreference: string;
  notificationPreferences: NotificationPreference[];
  timezone: string;
  language: string;
  dateFormat: string;
  timeFormat: string;
  desktopNotifications: boolean;
  soundNotifications: boolean;
  updatedAt: string;
};

export const INITIAL_PREFERENCES: UserPreferences = {
  userId: '',
  appearance: 'system',
  fontSize: 'medium',
  compactMode: false,
  sidebarDefaultCollapsed: false,
  defaultLandingPage: '/app/dashboard',
  reduceMotion: false,
  emailSummaryPreference: 'none',
  notificationPreferences: [],
  timezone: 'Africa/Nairobi',
  language: 'en',
  dateFormat: 'DD/MM/YYYY',
  timeFormat: '24h',
  desktopNotifications: false,
  soundNotifications: false,
  updatedAt: '',
};

export const LANDING_PAGES: readonly { value: string; label: string }[] = [
  { value: '/app/dashboard', label: 'Dashboard' },
  { value: '/app/inbox', label: 'Inbox' },
  { value: '/app/customers', label: 'Customers' },
  { value: '/app/tickets', label: 'Tickets' },
];

function readEntry(value: unknown): NotificationPreference {
  const w = asRecord(value);
  const c = asRecord(w.channels);
  return {
    event: text(w.event),
    label: text(w.label) || text(w.event),
    channels: { in_app: flag(c.in_app), desktop_mock: flag(c.desktop_mock), sound_mock: flag(c.sound_mock), email_mock: flag(c.email_mock) },
  };
}

/** Reads the server record onto the current one; fields the server does not carry keep their value. */
export function readPreferences(wire: unknown, current: UserPreferences, userId: string | undefined, now = new Date()): UserPreferences {
  const w: WireRecord = asRecord(wire);
  const theme = text(w.theme);
  const size = text(w.font_size);
  const landing = text(w.default_landing_page);
  const entries = asList(w.notification_preferences).map(readEntry).filter((e) => e.event !== '');
  return {
    ...current,
    appearance: theme === 'light' || theme === 'dark' ? theme : 'system',
    fontSize: size === 'small' || size === 'large' ? size : 'medium',
    compactMode: flag(w.compact_mode, current.compactMode),
    reduceMotion: flag(w.reduce_motion, current.reduceMotion),
    sidebarDefaultCollapsed: flag(w.sidebar_collapsed, current.sidebarDefaultCollapsed),
    defaultLandingPage: landing || current.defaultLandingPage,
    emailSummaryPreference:
      w.email_notifications === false ? 'none' : current.emailSummaryPreference === 'none' ? 'daily' : current.emailSummaryPreference,
    notificationPreferences: Array.isArray(w.notification_preferences) ? entries : current.notificationPreferences,
    userId: userId ?? current.userId,
    updatedAt: now.toISOString(),
  };
}

export type PreferencesInput = Partial<
  Pick<UserPreferences, 'appearance' | 'fontSize' | 'compactMode' | 'reduceMotion' | 'sidebarDefaultCollapsed' | 'defaultLandingPage' | 'notificationPreferences'>
>;

const WIRE_NAMES: Record<Exclude<keyof PreferencesInput, 'notificationPreferences'>, string> = {
  appearance: 'theme',
  fontSize: 'font_size',
  compactMode: 'compact_mode',
  reduceMotion: 'reduce_motion',
  sidebarDefaultCollapsed: 'sidebar_collapsed',
  defaultLandingPage: 'default_landing_page',
};

/** Only the fields present are sent. */
export function preferencesBody(input: PreferencesInput): WireRecord {
  const body: WireRecord = {};
  for (const [key, wireName] of Object.entries(WIRE_NAMES) as [keyof typeof WIRE_NAMES, string][]) {
    if (input[key] !== undefined) body[wireName] = input[key];
  }
  if (input.notificationPreferences) {
    body.notification_preferences = input.notificationPreferences.map((e) => ({ event: e.event, channels: e.channels }));
  }
  return body;
}
