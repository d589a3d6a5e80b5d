import { describe, expect, it } from 'vitest';
import { createTransport } from '../../core/api/transport';
import { createFakeFetch, json } from '../../core/testing/fakeFetch';
import { createConversationService, createCopilotService, mapConversation, mapMessage, mapReadiness } from './api';

describe('conversation mapping', () => {
  it('maps a conversation, with absent links and the created time as fallback', () => {
    const c = mapConversation({
      id: 'v1',
      customer_id: 'c1',
      status: 'open',
      assigned_membership_id: null,
      last_message_preview: null,
      last_message_at: null,
      unread_count: 3,
      created_at: '2026-01-02T00:00:00Z',
      whatsapp_connection_id: 'wa',
      instagram_connection_id: null,
      facebook_page_connection_id: null,
      channel: 'whatsapp_cloud',
    });
    expect(c).toMatchObject({ assignment: {}, lastMessagePreview: '', lastMessageAt: '2026-01-02T00:00:00Z', unreadCount: 3, whatsappConnectionId: 'wa' });
    expect('instagramConnectionId' in c).toBe(false);
    expect(mapConversation({ assigned_membership_id: 'm1' }).assignment).toEqual({ agentId: 'm1' });
  });

  it.each([
    [{ direction: 'outbound', status: 'queued' }, { direction: 'outgoing', status: 'sending' }],
    [{ direction: 'inbound', status: 'received' }, { direction: 'incoming', status: 'read' }],
    [{ direction: 'internal', status: 'sent', message_type: 'internal_note' }, { direction: 'system', status: 'sent', type: 'system' }],
    [{ direction: 'sideways', status: 'bounced' }, { direction: 'outgoing', status: 'sent' }],
    [{ direction: 'outbound', status: 'failed', failure_reason: 'Rate limit' }, { status: 'failed', failedReason: 'Rate limit' }],
  ])('maps message %j', (wire, expected) => {
    expect(mapMessage({ id: 'm', message_type: 'text', ...wire })).toMatchObject(expected);
  });

  it('keeps a body with markup as plain text and reads a Flow response payload', () => {
    const m = mapMessage({
      body: '<img src=x onerror=alert(1)>',
      message_type: 'interactive',
      interactive_type: 'nfm_reply',
      interactive_payload: { response_json: { size: 'M' } },
      media: { file_name: 'a.pdf' },
    });
    expect(m.body).toBe('<img src=x onerror=alert(1)>');
    expect(m.interactivePayload).toEqual({ response_json: { size: 'M' } });
    expect(m.attachmentName).toBe('a.pdf');
  });

  it('reads readiness with its optional parts', () => {
    expect(mapReadiness({ configured: true, enabled: false, status: 'disabled', retention_days: null })).toMatchObject({ retentionDays: null, enabled: false });
    expect(mapReadiness({ retention_days: 30, automatic_send_enabled: false })).toMatchObject({ retentionDays: 30, automaticSendEnabled: false });
  });
});

describe('services', () => {
  const setup = () => {
    const fake = createFakeFetch({
      'GET /api/v1/conversations': () => json({ items: [{ id: 'v1' }], total: 1 }),
      'GET /api/v1/conversations/v1/messages': () => json({ items: [], has_more: true, next_cursor: 'm0' }),
      'POST /api/v1/conversations/v1/messages/media': () => json({ id: 'm9', message_type: 'image' }, 201),
      'POST /api/v1/conversations/v1/assign': () => json({ id: 'v1' }),
      'POST /api/v1/copilot/conversations/v1/draft': () => json({ id: 'd1', body: 'Hi' }, 201),
    });
    const transport = createTransport({ origin: 'http://api.test', fetchImpl: fake.fetchImpl });
    return { fake, conversations: createConversationService(transport), copilot: createCopilotService(transport) };
  };

  it('sends the documented requests', async () => {
    const { fake, conversations, copilot } = setup();
    await conversations.list({ search: '', filter: 'mine' });
    const page = await conversations.listMessages('v1');
    await conversations.assign('v1', null);
    await copilot.generateDraft('v1');
    const file = new File(['x'], 'a.png', { type: 'image/png' });
    await conversations.sendMediaMessage('v1', { file, mediaType: 'image' });
    expect(page).toMatchObject({ hasMore: true, nextCursor: 'm0' });
    expect(fake.calls.map((c) => `${c.method} ${c.path}`)).toEqual([
      'GET /api/v1/conversations?assigned_only=true&limit=40&offset=0',
      'GET /api/v1/conversations/v1/messages',
      'POST /api/v1/conversations/v1/assign',
      'POST /api/v1/copilot/conversations/v1/draft',
      'POST /api/v1/conversations/v1/messages/media',
    ]);
    expect(fake.calls[2]?.body).toEqual({ membership_id: null });
    expect(fake.calls[3]?.body).toEqual({});
    const form = fake.calls[4]?.body as FormData;
    expect([...form.keys()]).toEqual(['media_type', 'file']);
  });
});
