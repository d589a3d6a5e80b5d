import { describe, expect, it } from 'vitest';
import {
  detailStatusTone,
  eventIcon,
  isOverdue,
  isPastDue,
  listStatusTone,
  nextStatuses,
  priorityDot,
  priorityTone,
  TICKET_STATUSES,
} from './model';
import { parseTags, validateNewTicket } from './rules';

const now = new Date('2026-03-10T12:00:00Z');
const yesterday = '2026-03-09T12:00:00Z';

describe('ticket rules', () => {
  it('offers only the next statuses of the transition table', () => {
    expect(Object.fromEntries(TICKET_STATUSES.map((s) => [s, nextStatuses(s)]))).toEqual({
      open: ['in_progress', 'resolved'],
      reopened: ['in_progress', 'resolved'],
      in_progress: ['waiting_on_customer', 'resolved'],
      waiting_on_customer: ['in_progress', 'resolved'],
      resolved: ['closed', 'reopened'],
      closed: ['reopened'],
    });
    expect(nextStatuses('archived')).toEqual([]);
  });

  it('calls a resolved ticket due yesterday not overdue, while the list still marks its due time as past', () => {
    expect(isOverdue({ dueAt: yesterday, status: 'resolved' }, now)).toBe(false);
    expect(isOverdue({ dueAt: yesterday, status: 'closed' }, now)).toBe(false);
    expect(isOverdue({ dueAt: yesterday, status: 'reopened' }, now)).toBe(true);
    expect(isPastDue(yesterday, now)).toBe(true);
    expect(isPastDue('2026-03-11T00:00:00Z', now)).toBe(false);
    expect(isPastDue(undefined, now)).toBe(false);
    expect(isPastDue('not a time', now)).toBe(false);
  });

  it('maps statuses and priorities to their badge tones', () => {
    const statuses = ['open', 'in_progress', 'waiting_on_customer', 'resolved', 'closed', 'reopened', 'odd'];
    expect(statuses.map(detailStatusTone)).toEqual(['open', 'in_progress', 'waiting', 'resolved', 'closed', 'open', 'open']);
    expect(statuses.map(listStatusTone)).toEqual(['open', 'in_progress', 'waiting', 'resolved', 'closed', 'pending', 'neutral']);
    expect(['urgent', 'high', 'normal', 'low'].map(priorityTone)).toEqual(['error', 'overdue', 'neutral', 'neutral']);
    expect(['urgent', 'high', 'normal', 'low'].map(priorityDot)).toEqual(['error', 'warning', 'info', 'muted']);
  });

  it('picks the timeline icon by the first matching word', () => {
    const cases: [string, string][] = [
      ['status_changed', 'neutral'],
      ['Resolved', 'success'],
      ['closed_by_agent', 'success'],
      ['reopened', 'warning'],
      ['assigned', 'accent'],
      ['note_added', 'info'],
      ['comment', 'info'],
      ['payment_failed', 'error'],
      ['transition', 'neutral'],
      ['created', 'muted'],
      // "resolv" comes before "status" in the rule order.
      ['status_resolved', 'success'],
    ];
    for (const [event, icon] of cases) expect(eventIcon(event), event).toBe(icon);
  });

  it('checks the inline form and reads its tags', () => {
    const values = { title: '  ', description: '', customerId: '', priority: 'normal', category: 'general', tags: '' };
    expect(validateNewTicket(values)).toBe('Title is required.');
    expect(validateNewTicket({ ...values, title: 'Torn sack' })).toBe('A customer must be selected.');
    expect(validateNewTicket({ ...values, title: 'Torn sack', customerId: 'c-1' })).toBeUndefined();
    expect(parseTags(' delivery, refund ,,delivery ')).toEqual(['delivery', 'refund']);
    expect(parseTags('')).toEqual([]);
  });
});
