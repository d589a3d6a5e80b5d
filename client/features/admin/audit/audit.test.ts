import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../../core/api/apiError';
import { createAppStore } from '../../../core/store/appStore';
import type { AuditEvent } from '../../../core/store/auditTrail';
import { mapAuditEvent, type AuditService } from './api';
import { displayValue, isSensitiveKey, safeMetadata } from './masking';
import { DEFAULT_AUDIT_FILTERS, entityText, passesAuditFilters, type AuditFilters } from './model';
import { createAuditSlice } from './store';

const event = (over: Partial<AuditEvent> = {}): AuditEvent => ({
  id: 'e-1',
  actorId: 'u-1',
  actorDisplayName: 'Grace Njeri',
  action: 'customer.archived',
  entityType: 'customer',
  entityId: 'c-1',
  entityLabel: 'Amina Otieno',
  summary: 'Customer Amina Otieno was archived.',
  changes: [],
  metadata: {},
  severity: 'warning',
  createdAt: '2026-06-17T23:59:59Z',
  ...over,
});

describe('mapAuditEvent', () => {
  it('maps the wire event, a null actor to empty and an unknown severity to info', () => {
    const e = mapAuditEvent({
      id: 'e-9',
      actor_id: null,
      actor_display_name: 'System',
      action: 'role.permissions_updated',
      entity_type: 'role',
      entity_id: 'r-1',
      entity_label: 'Agent',
      summary: 'Permissions changed.',
      changes: [{ field: 'permissions', before: ['a'], after: ['a', 'b'] }],
      metadata: { ip: '10.0.0.1' },
      severity: 'error',
      created_at: '2026-01-01T00:00:00Z',
    });
    expect(e).toMatchObject({ id: 'e-9', actorId: '', severity: 'info', entityType: 'role', metadata: { ip: '10.0.0.1' } });
    expect(e.changes).toEqual([{ field: 'permissions', before: ['a'], after: ['a', 'b'] }]);
    expect(mapAuditEvent({ severity: 'critical' }).severity).toBe('critical');
  });
});

describe('masking', () => {
  it.each([
    ['password_hash', true],
    ['API_KEY', true],
    ['refreshToken', true],
    ['raw_payload', true],
    ['stackTrace', true],
    ['JWT', true],
    ['ip_address', false],
    ['display_name', false],
  ])('%s sensitive: %s', (key, sensitive) => {
    expect(isSensitiveKey(key)).toBe(sensitive);
  });

  it.each<[string, unknown, string]>([
    ['new_password', 'hunter2', 'Masked'],
    ['note', null, 'N/A'],
    ['note', undefined, 'N/A'],
    ['note', '', 'N/A'],
    ['count', 0, '0'],
    ['flags', { a: 1 }, '{"a":1}'],
    ['note', 'x'.repeat(160), 'x'.repeat(160)],
    ['note', 'y'.repeat(200), `${'y'.repeat(157)}…`],
  ])('%s = %j shows %j', (key, value, shown) => {
    expect(displayValue(key, value)).toBe(shown);
  });

  it('keeps only metadata whose key has no sensitive word, at most 20', () => {
    expect(safeMetadata({ api_key: 'abc', ip: '10.0.0.1' })).toEqual([{ key: 'ip', value: '10.0.0.1' }]);
    const many = Object.fromEntries(Array.from({ length: 25 }, (_, i) => [`k${i}`, i]));
    expect(safeMetadata(many)).toHaveLength(20);
  });
});

describe('passesAuditFilters', () => {
  const f = (over: Partial<AuditFilters>): AuditFilters => ({ ...DEFAULT_AUDIT_FILTERS, ...over });
  it.each<[string, Partial<AuditEvent>, Partial<AuditFilters>, boolean]>([
    ['no filters', {}, {}, true],
    ['search in the actor name, any case', {}, { search: '  GRACE ' }, true],
    ['search in the summary', {}, { search: 'was archived' }, true],
    ['search across the joined fields', {}, { search: 'njeri customer.archived' }, true],
    ['search with no match', {}, { search: 'refund' }, false],
    ['actor id equal', {}, { actorId: 'u-1' }, true],
    ['actor id different', {}, { actorId: 'u-2' }, false],
    ['entity type', {}, { entityType: 'order' }, false],
    ['severity', {}, { severity: 'warning' }, true],
    ['"To" includes the whole day', {}, { dateTo: '2026-06-17' }, true],
    ['"To" excludes the next day', { createdAt: '2026-06-18T00:00:00Z' }, { dateTo: '2026-06-17' }, false],
    ['"From" on the same day', {}, { dateFrom: '2026-06-17' }, true],
    ['"From" after the event', {}, { dateFrom: '2026-06-18' }, false],
    ['"To" with a time given in another offset', { createdAt: '2026-06-18T01:00:00+03:00' }, { dateTo: '2026-06-17' }, true],
  ])('%s', (_name, over, filters, passes) => {
    expect(passesAuditFilters(event(over), f(filters))).toBe(passes);
  });
});

it('shows the entity as its type words and its label', () => {
  expect(entityText(event({ entityType: 'team_member', entityLabel: 'Grace' }))).toBe('Team member, Grace');
  expect(entityText(event({ entityType: 'organization_settings', entityLabel: '' }))).toBe('Organization settings');
});

describe('audit slice', () => {
  function setup(list: AuditService['list']) {
    const store = createAppStore();
    store.registerSlice(createAuditSlice({ list }));
    return store;
  }

  it('loads, keeps the server order, and shows only the events that pass the filters', async () => {
    const store = setup(async () => [event({ id: 'a', severity: 'info' }), event({ id: 'b' }), event({ id: 'c' })]);
    await store.getState().setAuditSeverityFilter('warning');
    expect(store.getState().auditEvents.map((e) => e.id)).toEqual(['a', 'b', 'c']);
    expect(store.getState().visibleAuditEvents.map((e) => e.id)).toEqual(['b', 'c']);
    expect(store.getState().auditState).toBe('success');
    await store.getState().clearAuditFilters();
    expect(store.getState().auditFilters).toEqual(DEFAULT_AUDIT_FILTERS);
    expect(store.getState().visibleAuditEvents).toHaveLength(3);
  });

  it('keeps what it holds when a load fails', async () => {
    const list = vi.fn<AuditService['list']>().mockResolvedValueOnce([event()]).mockRejectedValueOnce(new ApiError(500, 'x'));
    const store = setup(list);
    await store.getState().loadAuditEvents();
    await store.getState().loadAuditEvents();
    expect(store.getState().auditState).toBe('error');
    expect(store.getState().auditEvents).toHaveLength(1);
  });

  it('does not touch the visible list when a local event is appended', async () => {
    const store = setup(async () => [event()]);
    await store.getState().loadAuditEvents();
    store.getState().appendAuditEvent({ action: 'customer.restored', entityType: 'customer', entityId: 'c', entityLabel: 'A', summary: 's' });
    expect(store.getState().auditEvents).toHaveLength(2);
    expect(store.getState().visibleAuditEvents).toHaveLength(1);
  });
});
