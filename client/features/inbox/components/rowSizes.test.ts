import { describe, expect, it } from 'vitest';
import { mapMessage } from '../api';
import { rowShape } from './rowSizes';

const wire = (over: Record<string, unknown> = {}) =>
  mapMessage({ id: 'm1', conversation_id: 'v1', direction: 'inbound', message_type: 'text', body: 'Is the 2kg pack in stock?', status: 'received', created_at: '2026-01-02T00:00:00Z', ...over });

// Unrendered rows are sized from a measured row of the same shape: rows that render taller or
// shorter must not share one, or each of them moves the reader's view as it mounts.
describe('row shape', () => {
  it('is shared by rows that render alike', () => {
    expect(rowShape(wire({ id: 'm2', body: 'Do you deliver to Kisumu?' }))).toBe(rowShape(wire()));
  });

  const sent = { direction: 'outbound', status: 'sent' };
  it.each<[string, Record<string, unknown>, Record<string, unknown>?]>([
    ['an outbound row', sent],
    ['an internal note', { direction: 'internal', message_type: 'internal_note' }],
    ['a row with a file', { message_type: 'image', media: { file_name: 'photo-1.jpg' } }],
    ['a labelled interactive reply', { message_type: 'interactive', interactive_type: 'button_reply', interactive_reply_id: 'yes' }],
    ['a Flow response', { message_type: 'interactive', interactive_type: 'nfm_reply', interactive_payload: { response_json: { area: 'Westlands' } } }],
    ['a longer body that wraps', { body: 'Hello, I would like to know whether the 2kg pack of unga is in stock and when you deliver.' }],
    ['a failed send', { ...sent, status: 'failed' }, sent],
    ['a failed send with its reason', { ...sent, status: 'failed', failure_reason: 'Recipient phone unreachable' }, { ...sent, status: 'failed' }],
    ['a reply id under a label', { message_type: 'interactive', interactive_type: 'button_reply', interactive_reply_id: 'yes' }, { message_type: 'interactive', interactive_type: 'button_reply' }],
    ['an empty body', { body: '' }],
  ])('differs for %s', (_case, over, from = {}) => {
    expect(rowShape(wire(over))).not.toBe(rowShape(wire(from)));
  });

  it('tells Flow responses apart by their number of fields', () => {
    const flow = (fields: Record<string, string>) => wire({ message_type: 'interactive', interactive_type: 'nfm_reply', interactive_payload: { response_json: fields } });
    expect(rowShape(flow({ area: 'Westlands', quantity: '2' }))).not.toBe(rowShape(flow({ area: 'Westlands' })));
  });
});
