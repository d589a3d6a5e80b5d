import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api/apiError';
import { createAppStore } from '../../core/store/appStore';
import { mapBroadcast, mapTemplate } from './api';
import { createEngagementSlice, mergeBroadcasts } from './store';

const summary = (over: Record<string, unknown> = {}) => ({
  id: 'b1',
  name: 'Spring sale',
  status: 'scheduled',
  delivery_mode: 'whatsapp_mock',
  audience_type: 'all_customers',
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-02T00:00:00Z',
  recipient_count: 8,
  delivered_count: 4,
  ...over,
});
const full = (over: Record<string, unknown> = {}) => ({
  ...summary(),
  description: 'April prices',
  message_body: 'Hello',
  purpose: 'utility',
  timeline_events: [{ id: 'e1', event: 'created', created_at: '2026-01-01T00:00:00Z' }],
  ...over,
});

function storeWith(service: Record<string, unknown>) {
  const store = createAppStore();
  store.registerSlice(
    createEngagementSlice({
      broadcasts: { list: vi.fn(async () => ({ items: [mapBroadcast(summary())], total: 1 })), ...service } as never,
      templates: {} as never,
      segments: {} as never,
      loadWithCache: async (_type, fetch) => ({ data: await fetch(), fromCache: false, isOffline: false }),
      now: () => new Date('2026-02-01T00:00:00Z'),
    }),
  );
  return store;
}

describe('broadcast slice', () => {
  it('keeps the full record when a list reload brings its summary', async () => {
    const store = storeWith({ getById: async () => mapBroadcast(full()) });
    await store.getState().loadBroadcastDetail('b1');
    await store.getState().loadBroadcasts();
    const held = store.getState().broadcasts.find((b) => b.id === 'b1');
    expect(held?.description).toBe('April prices');
    expect(held?.activity).toHaveLength(1);
    // A newer summary wins over an older full copy.
    const newer = mergeBroadcasts(store.getState().broadcasts, [mapBroadcast(summary({ updated_at: '2026-01-03T00:00:00Z', status: 'cancelled' }))]);
    expect(newer[0]?.status).toBe('cancelled');
    // The open record survives a list that no longer carries it.
    expect(mergeBroadcasts([mapBroadcast(full())], [], 'b1').map((b) => b.id)).toEqual(['b1']);
  });

  it('duplicates on the server, and keeps a local copy only when the server has no such operation', async () => {
    const copy = mapBroadcast(full({ id: 'b2', name: 'Copy of Spring sale', status: 'draft' }));
    const duplicate = vi.fn(async () => copy);
    const store = storeWith({ getById: async () => mapBroadcast(full()), duplicate });
    await store.getState().loadBroadcastDetail('b1');
    expect((await store.getState().duplicateBroadcast('b1'))?.id).toBe('b2');
    expect(store.getState().toast?.title).toBe('Broadcast duplicated');

    duplicate.mockRejectedValueOnce(new ApiError(405, 'Method Not Allowed'));
    const local = await store.getState().duplicateBroadcast('b1');
    expect(local).toMatchObject({ id: 'bcast-1769904000000', name: 'Copy of Spring sale', status: 'draft', sentCount: 0 });
    expect(local?.activity[0]).toMatchObject({ event: 'Broadcast duplicated', detail: 'Copied from Spring sale' });

    duplicate.mockRejectedValueOnce(new ApiError(500, 'boom'));
    await expect(store.getState().duplicateBroadcast('b1')).rejects.toThrow('boom');
  });

  it('records the cancel with the status it had', async () => {
    const store = storeWith({
      getById: async () => mapBroadcast(full()),
      cancel: async () => mapBroadcast(full({ status: 'cancelled', updated_at: '2026-01-05T00:00:00Z' })),
    });
    await store.getState().loadBroadcastDetail('b1');
    await store.getState().cancelBroadcast('b1');
    const event = store.getState().auditEvents[0];
    expect(event).toMatchObject({ action: 'broadcast.cancelled', severity: 'warning', summary: 'Broadcast "Spring sale" was cancelled.' });
    expect(event?.changes).toEqual([{ field: 'status', before: 'scheduled', after: 'cancelled' }]);
  });
});

describe('template actions', () => {
  it('sends the language and the internal status the editor offers', async () => {
    const store = createAppStore();
    const wire = (over: Record<string, unknown>) => ({ id: 't1', name: 'N', body: 'B', status: 'draft', category: 'utility', language: 'sw', ...over });
    const create = vi.fn(async (_body: unknown) => mapTemplate(wire({})));
    const update = vi.fn(async (_id: string, body: Record<string, unknown>) => mapTemplate(wire(body)));
    store.registerSlice(
      createEngagementSlice({
        broadcasts: {} as never,
        templates: { create, update } as never,
        segments: {} as never,
        loadWithCache: async (_t, fetch) => ({ data: await fetch(), fromCache: false, isOffline: false }),
        now: () => new Date(),
      }),
    );
    const values = { name: ' N ', body: ' B ', variables: 'a, b', category: 'utility', language: ' sw ', status: 'approved_mock' };
    const made = await store.getState().createTemplate(values);
    expect(create).toHaveBeenCalledWith({ name: 'N', body: 'B', variables: ['a', 'b'], category: 'utility', language: 'sw' });
    expect(update).toHaveBeenCalledWith('t1', { status: 'approved_mock' });
    expect(made.status).toBe('approved_mock');
    await store.getState().updateTemplate('t1', { ...values, language: 'en-KE', status: 'draft' });
    expect(update).toHaveBeenLastCalledWith('t1', { name: 'N', body: 'B', variables: ['a', 'b'], category: 'utility', language: 'en-KE', status: 'draft' });
  });
});
