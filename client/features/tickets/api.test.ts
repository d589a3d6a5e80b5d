import { describe, expect, it, vi } from 'vitest';
import type { Transport } from '../../core/api/transport';
import { createTicketService, mapTicket, ticketCreateBody, ticketListQuery } from './api';
import { DEFAULT_TICKET_FILTERS } from './model';

const summary = {
  id: 't-1',
  ticket_number: 'TKT-0001',
  title: 'Torn sack',
  status: 'open',
  priority: 'high',
  category: 'delivery_issue',
  customer_id: 'c-1',
  customer_name: 'Amina',
  assigned_membership_id: null,
  tags: ['courier'],
  due_at: '2026-03-09T12:00:00.000Z',
  resolved_at: null,
  closed_at: null,
  version: 3,
  created_at: '2026-03-01T08:00:00.000Z',
  updated_at: '2026-03-02T08:00:00.000Z',
};

describe('ticket service', () => {
  it('maps a summary with its due time and a full record with notes and timeline', () => {
    const s = mapTicket(summary);
    expect(s).toMatchObject({ ticketNumber: 'TKT-0001', customerName: 'Amina', dueAt: summary.due_at, tags: ['courier'], full: false, source: 'manual', version: 3 });
    expect(s.description).toBe('');
    expect(s).not.toHaveProperty('assignedAgentId');
    const full = mapTicket({
      ...summary,
      customer_id: null,
      description: 'Line one\nline two',
      source: 'order',
      order_id: 'o-9',
      conversation_id: null,
      created_by_user_id: 'u-1',
      notes: [{ id: 'n-1', body: 'Called', author_user_id: null, author_name: '', created_at: '2026-03-02T09:00:00Z' }],
      timeline: [{ id: 'e-1', event: 'created', detail: null, actor_user_id: 'u-1', actor_name: 'Grace', created_at: '2026-03-01T08:00:00Z' }],
    });
    expect(full).toMatchObject({ full: true, customerId: '', source: 'order', orderId: 'o-9', createdBy: 'u-1' });
    expect(full).not.toHaveProperty('conversationId');
    expect(full.internalNotes).toEqual([{ id: 'n-1', body: 'Called', authorId: '', createdAt: '2026-03-02T09:00:00Z' }]);
    expect(full.timeline).toEqual([{ id: 'e-1', event: 'created', agentId: 'u-1', agentName: 'Grace', createdAt: '2026-03-01T08:00:00Z' }]);
  });

  it('sends filters other than "all", the search, the page and the page size', () => {
    expect(ticketListQuery(DEFAULT_TICKET_FILTERS)).toBe('page=1&page_size=20');
    expect(
      ticketListQuery({ ...DEFAULT_TICKET_FILTERS, status: 'open', category: 'complaint', assignedAgentId: 'm-1', customerId: 'c-1', search: 'sack', page: 3, pageSize: 50 }),
    ).toBe('status=open&category=complaint&assigned_membership_id=m-1&customer_id=c-1&search=sack&page=3&page_size=50');
  });

  it('sends the status and tags given on creation and leaves out empty links', () => {
    expect(ticketCreateBody({ title: 'T', customerId: '', source: 'manual', status: 'open', tags: ['a'] })).toEqual({
      title: 'T',
      description: '',
      source: 'manual',
      status: 'open',
      tags: ['a'],
    });
    expect(ticketCreateBody({ title: 'T', description: '', customerId: 'c-1', orderId: 'o-1', tags: [] })).toEqual({
      title: 'T',
      description: '',
      customer_id: 'c-1',
      order_id: 'o-1',
    });
  });

  it('unassigns with a null membership and sends the version it holds', async () => {
    const post = vi.fn(async () => summary);
    const service = createTicketService({ post } as unknown as Transport);
    await service.assign('t 1', null, 3);
    await service.setStatus('t-1', 'resolved');
    expect(post.mock.calls).toEqual([
      ['/api/v1/tickets/t%201/assign', { membership_id: null, expected_version: 3 }],
      ['/api/v1/tickets/t-1/status', { status: 'resolved' }],
    ]);
  });
});
