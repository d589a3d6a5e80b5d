import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Transport } from '../../core/api/transport';
import { channelsService, connectionIdentifier, createChannelsService, eventDetail, eventOutcome, mapConnection, mapWebhookEvent, templateStatusTone } from './channels';
import { bodyPreview } from './safety';
import { ChannelsSection } from './screens/ChannelsSection';

beforeEach(() => vi.restoreAllMocks());

describe('channel rules', () => {
  it.each([
    [{ processing_error: 'boom', processed: true, skipped: true }, 'failed'],
    [{ skipped: true, processed: true }, 'skipped'],
    [{ processed: true }, 'processed'],
    [{}, 'pending'],
  ])('%j is %s', (wire, outcome) => expect(eventOutcome(mapWebhookEvent(wire))).toBe(outcome));

  it('shows the error, else the status value, else None', () => {
    expect(eventDetail(mapWebhookEvent({ processing_error: 'No connection', status_value: 'read' }))).toBe('No connection');
    expect(eventDetail(mapWebhookEvent({ status_value: 'read' }))).toBe('status: read');
    expect(eventDetail(mapWebhookEvent({}))).toBe('None');
    expect(mapWebhookEvent({ channel: null }).channel).toBe('unknown');
  });

  it('cuts a body preview only past 80 characters', () => {
    expect(bodyPreview('x'.repeat(80))).toBe('x'.repeat(80));
    expect(bodyPreview('x'.repeat(81))).toBe(`${'x'.repeat(80)}...`);
  });

  it.each([
    [{ channel: 'whatsapp', phone_number: '+254 7' }, '+254 7'],
    [{ channel: 'whatsapp' }, 'No phone number'],
    [{ channel: 'instagram', ig_username: null }, 'No username'],
    [{ channel: 'facebook' }, 'No page name'],
  ])('%j is identified by %s', (wire, shown) => expect(connectionIdentifier(mapConnection(wire))).toBe(shown));

  it.each([
    ['approved', 'success'],
    ['DISABLED', 'error'],
    ['PENDING', 'warning'],
    ['PAUSED', 'neutral'],
  ])('template status %s is %s', (status, tone) => expect(templateStatusTone(status)).toBe(tone));
});

describe('channels service', () => {
  it('sends the filters the console offers and reaches the literal paths', async () => {
    const get = vi.fn(async () => ({ items: [], total: 0 }));
    const service = createChannelsService({ get } as unknown as Transport);
    await service.listChannels({ channel: 'whatsapp', status: 'error', search: ' acme ', limit: 20, offset: 40 });
    await service.listWhatsAppTemplates({ status: 'REJECTED', category: '', search: '', limit: 20, offset: 0 });
    await service.listWebhookEvents({ channel: '', status: 'failed', search: 'wamid.1', limit: 20, offset: 0 });
    await service.getChannelDetail('whatsapp', 'a/b');
    expect(get.mock.calls.map((c: unknown[]) => c[0])).toEqual([
      '/api/v1/platform-admin/channels?channel=whatsapp&status=error&search=acme&limit=20&offset=40',
      '/api/v1/platform-admin/channels/whatsapp/templates?status=REJECTED&limit=20&offset=0',
      '/api/v1/platform-admin/channels/webhooks?status=failed&search=wamid.1&limit=20&offset=0',
      '/api/v1/platform-admin/channels/whatsapp/a%2Fb',
    ]);
  });
});

describe('channels section', () => {
  const connection = { id: 'c1', workspace_name: 'Acme', workspace_slug: 'acme', channel: 'whatsapp', display_name: 'Sales line', status: 'error', message_count_inbound: 3, message_count_outbound: 2, last_error_code: '190', failed_attempt_count: 1 };

  it('filters from the first page and opens a connection with its provider errors', async () => {
    vi.spyOn(channelsService, 'getChannelsSummary').mockResolvedValue({
      whatsapp: { total: 1, workspacesConnected: 1, errors: 1 },
      instagram: { total: 0, workspacesConnected: 0, errors: 0 },
      facebook: { total: 0, workspacesConnected: 0, errors: 0 },
    });
    const list = vi.spyOn(channelsService, 'listChannels').mockResolvedValue({ items: [mapConnection(connection)], total: 1 });
    const detail = vi.spyOn(channelsService, 'getChannelDetail').mockResolvedValue({
      ...mapConnection(connection),
      environment: 'test',
      wabaId: '1048',
      lastErrorDetail: 'Invalid OAuth access token.',
      recentProviderErrors: [{ id: 'e1', errorCode: undefined, errorSummary: undefined }],
    });
    render(<ChannelsSection />);
    const table = await screen.findByRole('table', { name: 'Quorvia platform communication channels' });
    expect(within(table).getByText('3 in / 2 out')).toBeTruthy();
    expect(within(table).getByText('1 failed attempts')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Filter by connection status'), { target: { value: 'error' } });
    await waitFor(() => expect(list).toHaveBeenLastCalledWith(expect.objectContaining({ status: 'error', offset: 0 })));
    fireEvent.click(within(screen.getByRole('group', { name: 'Filter by channel' })).getByRole('button', { name: 'WhatsApp' }));
    await waitFor(() => expect(list).toHaveBeenLastCalledWith(expect.objectContaining({ channel: 'whatsapp', status: 'error' })));

    const row = (await screen.findByText('Sales line')).closest('tr')!;
    fireEvent.pointerDown(within(row).getByRole('button', { name: 'Row actions' }), { button: 0, pointerType: 'mouse' });
    fireEvent.click(await screen.findByRole('menuitem', { name: 'View details' }));
    const dialog = await screen.findByRole('dialog', { name: 'Sales line' });
    expect(detail).toHaveBeenCalledWith('whatsapp', 'c1');
    await within(dialog).findByText('Last error: 190 - Invalid OAuth access token.');
    expect(within(dialog).getAllByText('Not set')).toHaveLength(2);
    expect(within(dialog).getByText('1048')).toBeTruthy();
    expect(within(dialog).getByText(/: unknown - No summary$/)).toBeTruthy();
  });

  it('disables Refresh outside the Connections view', async () => {
    vi.spyOn(channelsService, 'getChannelsSummary').mockRejectedValue(new Error('down'));
    vi.spyOn(channelsService, 'listChannels').mockResolvedValue({ items: [], total: 0 });
    vi.spyOn(channelsService, 'getWhatsAppTemplatesSummary').mockResolvedValue({ total: 0, workspacesWithTemplates: 0, active: 0, byStatus: { REJECTED: 2 }, byCategory: {}, byQualityRating: { RED: 1 } });
    vi.spyOn(channelsService, 'listWhatsAppTemplates').mockResolvedValue({ items: [], total: 0 });
    render(<ChannelsSection />);
    await waitFor(() => expect(screen.getByRole('button', { name: /Refresh/ }).hasAttribute('disabled')).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'WhatsApp Templates' }));
    expect(screen.getByRole('button', { name: /Refresh/ }).hasAttribute('disabled')).toBe(true);
    expect(await screen.findByText('1 low quality')).toBeTruthy();
  });
});
