import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { resolveSection, searchSettings, SETTINGS_CATEGORIES, SETTINGS_SECTIONS } from './catalogue';
import { businessHoursProblem, readSettings, settingsBody, INITIAL_SETTINGS, type BusinessHoursEntry } from './model';
import { SettingsScreen } from './SettingsScreen';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const wireSettings = { support_email: 'help@demo.test', currency: 'KES', week_starts_on: 'friday', customer_archive_behavior: 'show', sla_hours: 12, business_hours: [{ day: 'monday', enabled: true, open_time: '08:00', close_time: '17:00' }] };

describe('settings catalogue', () => {
  it.each([
    [undefined, 'overview'],
    ['general', 'profile'],
    ['workflows', 'tasks-tickets'],
    ['whatsapp', 'integrations'],
    ['billing', 'billing'],
    ['nope', 'overview'],
  ])('resolves %s to %s', (param, id) => expect(resolveSection(param)).toBe(id));

  it('offers a settings.view-only user five sections in the categories that hold them, and search finds sla', () => {
    const permitted = SETTINGS_SECTIONS.filter((s) => s.permission === 'settings.view');
    expect(permitted.map((s) => s.id)).toEqual(['overview', 'team', 'automations-ai', 'billing', 'system']);
    expect(SETTINGS_CATEGORIES.filter((c) => c.sections.some((id) => permitted.some((s) => s.id === id))).map((c) => c.id)).toEqual(['workspace', 'connections', 'administration']);
    const found = searchSettings('  SLA ', SETTINGS_SECTIONS);
    expect(found.sections.map((s) => s.id)).toEqual(['tasks-tickets']);
    expect(found.settings.map((s) => s.label)).toEqual(['SLA and ticket closure']);
    expect(searchSettings('sla', permitted)).toEqual({ sections: [], settings: [] });
  });
});

describe('organization settings record', () => {
  it('reads with the mapping rules and writes only the fields given, never the names', () => {
    const read = readSettings(wireSettings, INITIAL_SETTINGS, 'Demo Org');
    expect(read).toMatchObject({ supportEmail: 'help@demo.test', weekStartsOn: 'monday', customerArchiveBehavior: 'show', slaHours: 12, organizationName: 'Demo Org', defaultOrderStatus: 'pending' });
    expect(settingsBody({ organizationName: 'X', workspaceName: 'x', slaHours: 48, businessHours: read.businessHours })).toEqual({
      sla_hours: 48,
      business_hours: [{ day: 'monday', enabled: true, open_time: '08:00', close_time: '17:00' }],
    });
  });

  it.each<[string, BusinessHoursEntry[], string | undefined]>([
    ['a day that closes before it opens', [{ day: 'tuesday', enabled: true, openTime: '09:00', closeTime: '17:00' }, { day: 'monday', enabled: true, openTime: '17:00', closeTime: '09:00' }], 'Monday closes before it opens.'],
    ['equal times', [{ day: 'friday', enabled: true, openTime: '09:00', closeTime: '09:00' }], 'Friday closes before it opens.'],
    ['no open day', [{ day: 'monday', enabled: false, openTime: '17:00', closeTime: '09:00' }], 'Enable at least one open day before saving business hours.'],
    ['a valid week', [{ day: 'monday', enabled: true, openTime: '08:00', closeTime: '17:00' }], undefined],
  ])('business hours: %s', (_name, rows, message) => expect(businessHoursProblem(rows)).toBe(message));
});

describe('settings frame', () => {
  const routes = () =>
    serveApi({
      'GET /api/v1/organization/settings': () => json(wireSettings),
      'GET /api/v1/preferences': () => json({ theme: 'dark', notification_preferences: [] }),
      'GET /api/v1/team': () => json([]),
      'GET /api/v1/team/invitations': () => json([]),
      'GET /api/v1/roles': () => json([]),
    });

  it('guards unsaved edits of the organization form', async () => {
    signInWith(['settings.view', 'settings.manage_general', 'settings.manage_workflows']);
    routes();
    renderAt('/app/settings/general', { '/app/settings/:section': <SettingsScreen /> });
    const email = await screen.findByLabelText('Support email');
    await waitFor(() => expect(email).toHaveValue('help@demo.test'));
    expect(screen.getByTestId('location')).toHaveTextContent('/app/settings/profile');
    fireEvent.change(email, { target: { value: 'new@demo.test' } });
    fireEvent.click(screen.getByRole('button', { name: 'Localization' }));
    const dialog = await screen.findByRole('dialog', { name: 'Unsaved changes' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Stay on this page' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByLabelText('Support email')).toHaveValue('new@demo.test');
    fireEvent.click(screen.getByRole('button', { name: 'Localization' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Discard changes' }));
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/settings/localization'));
  });

  it('searches, focuses a setting and shows the permission state for a section the user lacks', async () => {
    signInWith(['settings.view']);
    routes();
    renderAt('/app/settings/tasks-tickets', { '/app/settings/:section': <SettingsScreen /> });
    expect(await screen.findByText('You need the "settings.manage_workflows" permission to view this section.')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search settings' }), { target: { value: 'billing' } });
    expect(await screen.findByText('1 section matches, 1 setting matches')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Billing and plan limits/ }));
    await waitFor(() => expect(screen.getByTestId('location')).toHaveTextContent('/app/settings/billing'));
    expect(await screen.findByText(/Focused setting: Billing and plan limits\./)).toBeInTheDocument();
  });

  it('shows the notification entries the server keeps and saves a toggled channel', async () => {
    signInWith(['settings.view', 'settings.manage_notifications']);
    const entry = { event: 'ticket.assigned', label: 'Ticket assigned to me', channels: { in_app: true, desktop_mock: false, sound_mock: false, email_mock: false } };
    const fake = serveApi({
      'GET /api/v1/organization/settings': () => json(wireSettings),
      'GET /api/v1/preferences': () => json({ notification_preferences: [entry] }),
      // The server answers the whole record, labels included.
      'PATCH /api/v1/preferences': () => json({ notification_preferences: [{ ...entry, channels: { ...entry.channels, email_mock: true } }] }),
    });
    renderAt('/app/settings/notifications', { '/app/settings/:section': <SettingsScreen /> });
    const email = await screen.findByRole('checkbox', { name: 'Ticket assigned to me - Email' });
    expect(email).not.toBeChecked();
    fireEvent.click(email);
    await waitFor(() => expect(fake.calls.some((c) => c.method === 'PATCH')).toBe(true));
    expect(fake.calls.find((c) => c.method === 'PATCH')?.body).toEqual({ notification_preferences: [{ event: 'ticket.assigned', channels: { ...entry.channels, email_mock: true } }] });
    expect(screen.getByRole('checkbox', { name: 'Ticket assigned to me - Email' })).toBeChecked();
  });
});
