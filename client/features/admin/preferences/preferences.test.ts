import { describe, expect, it } from 'vitest';
import { INITIAL_PREFERENCES, preferencesBody, readPreferences } from './model';

describe('preferences record', () => {
  it.each([
    [{ theme: 'neon', font_size: 14 }, { appearance: 'system', fontSize: 'medium' }],
    [{ theme: 'dark', font_size: 'large' }, { appearance: 'dark', fontSize: 'large' }],
    [{ email_notifications: true }, { emailSummaryPreference: 'daily' }],
    [{ email_notifications: false }, { emailSummaryPreference: 'none' }],
  ])('reads %j', (wire, expected) => expect(readPreferences(wire, INITIAL_PREFERENCES, 'u-1')).toMatchObject({ ...expected, userId: 'u-1' }));

  it('keeps a chosen summary schedule and reads the notification entries', () => {
    const read = readPreferences(
      { email_notifications: true, notification_preferences: [{ event: 'ticket.assigned', label: 'Ticket assigned to me', channels: { in_app: true, email_mock: true } }] },
      { ...INITIAL_PREFERENCES, emailSummaryPreference: 'weekly' },
      undefined,
    );
    expect(read.emailSummaryPreference).toBe('weekly');
    expect(read.notificationPreferences).toEqual([{ event: 'ticket.assigned', label: 'Ticket assigned to me', channels: { in_app: true, desktop_mock: false, sound_mock: false, email_mock: true } }]);
  });

  it('sends only the fields given, under their wire names', () => {
    expect(preferencesBody({ appearance: 'light', sidebarDefaultCollapsed: true })).toEqual({ theme: 'light', sidebar_collapsed: true });
  });
});
