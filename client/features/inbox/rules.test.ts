import { describe, expect, it } from 'vitest';
import type { Message } from './model';
import {
  avatarColour,
  canSendOn,
  CONTEXT_PANEL,
  conversationListQuery,
  failureCategory,
  LIST_PANEL,
  mediaTypeOf,
  mergeMessages,
  messageKindLabel,
  readinessTone,
  readWidth,
  widthAfterKey,
} from './rules';

const msg = (id: string, conversationId: string): Message => ({
  id,
  conversationId,
  customerId: 'c',
  direction: 'incoming',
  type: 'text',
  body: id,
  createdAt: '2026-01-01T00:00:00Z',
  status: 'read',
  simulated: false,
});

describe('list query', () => {
  it.each([
    [{ search: '', filter: 'all' }, 'limit=40&offset=0'],
    [{ search: '', filter: 'mine' }, 'assigned_only=true&limit=40&offset=0'],
    [{ search: '', filter: 'unread' }, 'unread_only=true&limit=40&offset=0'],
    [{ search: '', filter: 'unassigned' }, 'unassigned=true&limit=40&offset=0'],
    [{ search: '', filter: 'pending' }, 'status=pending&limit=40&offset=0'],
    [{ search: '  Amina ', filter: 'resolved' }, 'search=++Amina+&status=resolved&limit=40&offset=0'],
  ] as const)('%j sends %s', (filters, query) => {
    expect(conversationListQuery(filters)).toBe(query);
  });
});

describe('message merge', () => {
  it('replaces one conversation’s messages and keeps the others', () => {
    const current = [msg('a1', 'a'), msg('b1', 'b'), msg('a2', 'a')];
    expect(mergeMessages(current, 'a', [msg('a3', 'a')]).map((m) => m.id)).toEqual(['b1', 'a3']);
    expect(mergeMessages(current, 'c', []).map((m) => m.id)).toEqual(['a1', 'b1', 'a2']);
    expect(mergeMessages(current, 'a', []).map((m) => m.id)).toEqual(['b1']);
  });
});

describe('channel and message rules', () => {
  it.each([
    [{ channel: 'facebook_page' }, false],
    [{ channel: 'facebook_page', facebookPageConnectionId: 'p' }, true],
    [{ channel: 'instagram_dm' }, false],
    [{ channel: 'instagram_dm', instagramConnectionId: 'i' }, true],
    [{ channel: 'whatsapp_cloud' }, true],
    [{ channel: 'whatsapp_mock' }, true],
    [{ channel: 'sms' }, false],
  ])('sending on %j: %s', (conversation, expected) => {
    expect(canSendOn(conversation)).toBe(expected);
  });

  it.each([
    ['Missing config for number', 'Configuration error'],
    ['Recipient phone unreachable (simulated failure)', 'Recipient error'],
    ['Invalid phone number in template', 'Recipient error'],
    ['Template paused', 'Template error'],
    ['Rate limit hit', 'Rate limited'],
    ['Provider rejected', 'Provider rejected'],
    ['Network timeout', 'Network error'],
    ['Simulated outage', 'Simulated failure (demo)'],
    ['???', 'Unknown failure'],
  ])('failure "%s" reads %s', (reason, label) => {
    expect(failureCategory(reason)).toBe(label);
  });

  it.each([
    [{ type: 'interactive', interactiveType: 'nfm_reply' }, 'Flow response'],
    [{ type: 'interactive', interactiveType: 'flow' }, 'Flow'],
    [{ type: 'interactive', interactiveType: 'list_reply' }, 'List reply'],
    [{ type: 'interactive', interactiveType: 'button_reply' }, 'Quick reply'],
    [{ type: 'video' }, 'Video attachment'],
    [{ type: 'text' }, undefined],
    [{ type: 'system' }, undefined],
  ])('kind of %j is %s', (message, label) => {
    expect(messageKindLabel(message)).toBe(label);
  });

  it.each([
    ['image/webp', 'image'],
    ['audio/ogg', 'audio'],
    ['video/3gpp', 'video'],
    ['application/pdf', 'document'],
    ['', 'document'],
  ])('%s is sent as %s', (type, media) => {
    expect(mediaTypeOf(type)).toBe(media);
  });

  it('picks avatar colours by the 32-bit string hash', () => {
    // h("a") = 97 → 97 mod 10 = 7; h("ab") = 98 + 97·32 − 97 = 3105 → 5.
    expect(avatarColour('a')).toBe('#1a5276');
    expect(avatarColour('ab')).toBe('#2c6b47');
    expect(avatarColour('')).toBe('#1a6b4a');
    // Long texts wrap at 32 bits and still land on one of the ten.
    expect(avatarColour('Wanjiru Kamau-Otieno Njeri '.repeat(20))).toMatch(/^#[0-9a-f]{6}$/);
  });

  it.each([
    ['ready', 'active'],
    ['verified', 'success'],
    ['configured', 'in_progress'],
    ['rate_limited', 'warning'],
    ['not_configured', 'neutral'],
    ['surprise', 'neutral'],
  ])('readiness %s shows the %s tone', (status, tone) => {
    expect(readinessTone(status)).toBe(tone);
  });
});

describe('panel widths', () => {
  it.each([
    [null, 320],
    ['500', 420],
    ['100', 260],
    ['333.5', 333.5],
    ['wide', 320],
    ['', 320],
  ])('a stored list width of %s reads as %s', (stored, width) => {
    expect(readWidth(LIST_PANEL, stored)).toBe(width);
  });

  it.each([
    ['ArrowRight', false, 336],
    ['ArrowRight', true, 384],
    ['ArrowLeft', false, 304],
    ['ArrowLeft', true, 260],
    ['Home', false, 260],
    ['End', false, 420],
    ['a', false, undefined],
  ])('%s (shift %s) on the list separator sets %s', (key, shift, width) => {
    expect(widthAfterKey(LIST_PANEL, 320, key, shift)).toBe(width);
  });

  it('widens the context panel when its separator moves left', () => {
    expect(widthAfterKey(CONTEXT_PANEL, 300, 'ArrowLeft', false, 'left')).toBe(316);
    expect(widthAfterKey(CONTEXT_PANEL, 300, 'ArrowRight', true, 'left')).toBe(260);
  });
});
