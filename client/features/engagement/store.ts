import { isApiError } from '../../core/api/apiError';
import type { CachedResult } from '../../core/offline/readCache';
import type { LoadState, SliceCreator } from '../../core/store/types';
import type { BroadcastService, SegmentService, TemplateService } from './api';
import {
  DEFAULT_BROADCAST_FILTERS,
  type Broadcast,
  type BroadcastDraft,
  type BroadcastFilters,
  type MessageTemplate,
  type Segment,
  type SegmentValues,
} from './model';
import { variableNames } from './rules';

export type BroadcastSlice = {
  broadcasts: Broadcast[];
  visibleBroadcasts: Broadcast[];
  broadcastTotal: number;
  broadcastState: LoadState;
  broadcastFilters: BroadcastFilters;
  selectedBroadcastId: string | undefined;
  templates: MessageTemplate[];
  segments: Segment[];
  loadBroadcasts(): Promise<void>;
  loadBroadcastDetail(id: string): Promise<void>;
  setBroadcastSearch(search: string): Promise<void>;
  setBroadcastStatusFilter(status: string): Promise<void>;
  selectBroadcast(id: string | undefined): void;
  createBroadcast(draft: BroadcastDraft): Promise<Broadcast>;
  updateBroadcast(id: string, draft: BroadcastDraft): Promise<Broadcast>;
  scheduleBroadcast(id: string, time: string): Promise<void>;
  cancelBroadcast(id: string): Promise<void>;
  deleteBroadcast(id: string): Promise<void>;
  duplicateBroadcast(id: string): Promise<Broadcast | undefined>;
  startMockSend(id: string): Promise<void>;
  pauseBroadcast(id: string): Promise<void>;
  resumeBroadcast(id: string): Promise<void>;
  retryBroadcast(id: string): Promise<void>;
  loadTemplates(): Promise<void>;
  createTemplate(values: TemplateInput): Promise<MessageTemplate>;
  updateTemplate(id: string, values: TemplateInput): Promise<MessageTemplate>;
  archiveTemplate(id: string): Promise<void>;
  restoreTemplate(id: string): Promise<void>;
  duplicateTemplate(id: string): Promise<MessageTemplate>;
  loadSegments(): Promise<void>;
  createSegment(values: SegmentValues): Promise<Segment>;
  updateSegment(id: string, values: SegmentValues): Promise<Segment>;
  deleteSegment(id: string): Promise<void>;
};

export type TemplateInput = { name: string; body: string; variables: string; category: string; language: string; status?: string };

declare module '../../core/store/types' {
  interface DomainSlices extends BroadcastSlice {}
}

export type EngagementDependencies = {
  broadcasts: BroadcastService;
  templates: TemplateService;
  segments: SegmentService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
  now: () => Date;
};

/** Where the server offers no duplicate operation (404 or 405), the copy stays local. */
function notOffered(error: unknown): boolean {
  return isApiError(error) && (error.status === 404 || error.status === 405);
}

/**
 * A list summary never replaces a fuller copy of the same record that is at least as new, and
 * the open record stays stored while its screen shows it.
 */
export function mergeBroadcasts(stored: readonly Broadcast[], items: readonly Broadcast[], openId?: string): Broadcast[] {
  const byId = new Map(stored.map((b) => [b.id, b]));
  const merged = items.map((item) => {
    const held = byId.get(item.id);
    if (held?.full && !item.full && held.updatedAt >= item.updatedAt) return held;
    return item;
  });
  const open = openId ? byId.get(openId) : undefined;
  if (open && !merged.some((b) => b.id === open.id)) merged.push(open);
  return merged;
}

// Language and internal status are sent too: the editor offers them, so they must be kept.
function templateBody(values: TemplateInput) {
  return {
    name: values.name.trim(),
    body: values.body.trim(),
    variables: variableNames(values.variables),
    category: values.category,
    language: values.language.trim(),
    ...(values.status === 'draft' || values.status === 'approved_mock' ? { status: values.status } : {}),
  };
}

function rulesBody(values: SegmentValues) {
  return values.rules.map((r) => ({ field: r.field, operator: r.operator, value: r.value.trim() }));
}

export function createEngagementSlice(deps: EngagementDependencies): SliceCreator<BroadcastSlice> {
  return (set, get) => {
    let loadSerial = 0;
    const reload = () => get().loadBroadcasts();
    const stored = (id: string) => get().broadcasts.find((b) => b.id === id);
    const replace = (record: Broadcast) =>
      set((s) => ({
        broadcasts: s.broadcasts.some((b) => b.id === record.id)
          ? s.broadcasts.map((b) => (b.id === record.id ? record : b))
          : [record, ...s.broadcasts],
      }));
    const label = (id: string, fallback?: Broadcast) => stored(id)?.name || fallback?.name || id;
    const audit = (action: string, b: Broadcast, summary: string, extra: Partial<Parameters<ReturnType<typeof get>['appendAuditEvent']>[0]> = {}) =>
      get().appendAuditEvent({ action, entityType: 'broadcast', entityId: b.id, entityLabel: label(b.id, b), summary, ...extra });
    const filtersThenReload = async (patch: Partial<BroadcastFilters>) => {
      set((s) => ({ broadcastFilters: { ...s.broadcastFilters, ...patch } }));
      await reload();
    };
    const localCopy = (source: Broadcast): Broadcast => {
      const at = deps.now();
      const { scheduledAt: _s, startedAt: _st, completedAt: _c, failureReason: _f, ...rest } = source;
      return {
        ...rest,
        id: `bcast-${at.getTime()}`,
        name: `Copy of ${source.name}`,
        status: 'draft',
        sentCount: 0,
        deliveredCount: 0,
        readCount: 0,
        failedCount: 0,
        createdBy: get().session?.user.id ?? 'agent-admin',
        createdAt: at.toISOString(),
        updatedAt: at.toISOString(),
        activity: [{ id: `event-${at.getTime()}`, event: 'Broadcast duplicated', detail: `Copied from ${source.name}`, createdAt: at.toISOString() }],
      };
    };

    return {
      broadcasts: [],
      visibleBroadcasts: [],
      broadcastTotal: 0,
      broadcastState: 'idle',
      broadcastFilters: { ...DEFAULT_BROADCAST_FILTERS },
      selectedBroadcastId: undefined,
      templates: [],
      segments: [],

      async loadBroadcasts() {
        const serial = ++loadSerial;
        set({ broadcastState: 'loading' });
        const filters = get().broadcastFilters;
        try {
          const result = await deps.loadWithCache('broadcasts', () => deps.broadcasts.list(filters));
          if (serial !== loadSerial) return;
          set((s) => ({
            broadcasts: mergeBroadcasts(s.broadcasts, result.data.items, s.selectedBroadcastId),
            visibleBroadcasts: result.data.items,
            broadcastTotal: result.data.total,
            broadcastState: 'success',
          }));
          get().markEntityCacheState('broadcasts', result.fromCache);
        } catch {
          if (serial !== loadSerial) return;
          set({ broadcastState: 'error' });
          get().markEntityCacheState('broadcasts', false);
        }
      },

      async loadBroadcastDetail(id) {
        const record = await deps.broadcasts.getById(id);
        replace(record);
        set((s) => ({ visibleBroadcasts: s.broadcasts, selectedBroadcastId: id, broadcastState: 'success' }));
      },

      setBroadcastSearch: (search) => filtersThenReload({ search }),
      setBroadcastStatusFilter: (status) => filtersThenReload({ status }),
      selectBroadcast: (id) => set({ selectedBroadcastId: id }),

      async createBroadcast(draft) {
        const record = await deps.broadcasts.create(draft);
        set((s) => ({ broadcasts: [record, ...s.broadcasts.filter((b) => b.id !== record.id)] }));
        get().showToast('success', 'Broadcast created');
        await reload();
        audit('broadcast.created', record, `Broadcast "${record.name}" was created.`, { severity: 'info' });
        return record;
      },

      async updateBroadcast(id, draft) {
        const changes: Partial<BroadcastDraft> = {
          name: draft.name,
          description: draft.description,
          messageBody: draft.messageBody,
          audienceType: draft.audienceType,
          customerIds: draft.customerIds,
          variables: draft.variables,
        };
        for (const key of ['segmentId', 'templateId', 'whatsappConnectionId', 'providerTemplateId', 'mediaAssetId'] as const) {
          if (draft[key] !== undefined) changes[key] = draft[key];
        }
        const record = await deps.broadcasts.update(id, changes);
        replace(record);
        get().showToast('success', 'Broadcast saved');
        await reload();
        return record;
      },

      async scheduleBroadcast(id, time) {
        const record = await deps.broadcasts.schedule(id, time);
        replace(record);
        get().showToast('success', 'Broadcast scheduled');
        await reload();
        audit('broadcast.scheduled', record, `Broadcast "${label(id, record)}" was scheduled for ${time}.`, { severity: 'info' });
      },

      async cancelBroadcast(id) {
        const before = stored(id)?.status ?? null;
        const record = await deps.broadcasts.cancel(id);
        replace(record);
        get().showToast('info', 'Broadcast cancelled');
        await reload();
        audit('broadcast.cancelled', record, `Broadcast "${label(id, record)}" was cancelled.`, {
          changes: [{ field: 'status', before, after: 'cancelled' }],
          severity: 'warning',
        });
      },

      async deleteBroadcast(id) {
        await deps.broadcasts.delete(id);
        set((s) => ({
          broadcasts: s.broadcasts.filter((b) => b.id !== id),
          selectedBroadcastId: s.selectedBroadcastId === id ? undefined : s.selectedBroadcastId,
        }));
        get().showToast('success', 'Broadcast deleted');
        await reload();
      },

      async duplicateBroadcast(id) {
        const source = stored(id);
        if (!source) return undefined;
        let copy: Broadcast;
        try {
          copy = await deps.broadcasts.duplicate(id);
        } catch (error) {
          if (!notOffered(error)) throw error;
          copy = localCopy(source);
        }
        set((s) => ({ broadcasts: [copy, ...s.broadcasts] }));
        get().showToast('success', 'Broadcast duplicated');
        await reload();
        return copy;
      },

      async startMockSend(id) {
        const before = stored(id)?.status;
        const started = await deps.broadcasts.startSend(id);
        replace(started);
        get().showToast('info', 'Send started');
        if (started.deliveryMode === 'whatsapp_cloud_template') {
          await reload();
          audit('broadcast.queued', started, `Broadcast "${label(id, started)}" queued for durable WhatsApp dispatch.`, {
            changes: [{ field: 'status', before: before ?? 'draft', after: 'sending' }],
          });
          return;
        }
        const done = await deps.broadcasts.completeSend(id);
        replace(done);
        get().showToast('success', 'Broadcast completed (simulated)');
        await reload();
        audit('broadcast.sent', done, `Broadcast "${label(id, done)}" sent (simulated). ${done.sentCount ?? 0} recipients.`, {
          changes: [{ field: 'status', before: 'draft', after: 'completed' }],
          severity: 'info',
        });
      },

      async pauseBroadcast(id) {
        replace(await deps.broadcasts.pause(id));
        get().showToast('info', 'Broadcast paused');
        await reload();
      },

      async resumeBroadcast(id) {
        replace(await deps.broadcasts.resume(id));
        get().showToast('info', 'Broadcast resumed');
        await reload();
      },

      async retryBroadcast(id) {
        const held = stored(id);
        if (held) {
          const at = deps.now().toISOString();
          const { failureReason: _f, ...rest } = held;
          replace({
            ...rest,
            status: 'sending',
            startedAt: held.startedAt ?? at,
            failedCount: 0,
            activity: [{ id: `event-${Date.parse(at)}`, event: 'Retrying send', createdAt: at }, ...held.activity],
          });
        }
        get().showToast('info', 'Retrying broadcast');
        await get().startMockSend(id);
      },

      async loadTemplates() {
        const result = await deps.loadWithCache('templates', () => deps.templates.list());
        set({ templates: result.data });
        get().markEntityCacheState('templates', result.fromCache);
      },

      async createTemplate(values) {
        const { status, ...created } = templateBody(values);
        let record = await deps.templates.create(created);
        // Create takes no status; an "Active" choice is applied by an edit right after.
        if (status && status !== record.status) record = await deps.templates.update(record.id, { status });
        set((s) => ({ templates: [record, ...s.templates] }));
        get().showToast('success', 'Template created');
        return record;
      },

      async updateTemplate(id, values) {
        const record = await deps.templates.update(id, templateBody(values));
        set((s) => ({ templates: s.templates.map((t) => (t.id === id ? record : t)) }));
        get().showToast('success', 'Template saved');
        return record;
      },

      async archiveTemplate(id) {
        const record = await deps.templates.archive(id);
        set((s) => ({ templates: s.templates.map((t) => (t.id === id ? record : t)) }));
        get().showToast('info', 'Template archived');
      },

      async restoreTemplate(id) {
        const record = await deps.templates.restore(id);
        set((s) => ({ templates: s.templates.map((t) => (t.id === id ? record : t)) }));
        get().showToast('success', 'Template restored');
      },

      async duplicateTemplate(id) {
        const record = await deps.templates.duplicate(id);
        set((s) => ({ templates: [record, ...s.templates] }));
        get().showToast('success', 'Template duplicated');
        return record;
      },

      async loadSegments() {
        const result = await deps.loadWithCache('segments', () => deps.segments.list());
        set({ segments: result.data });
        get().markEntityCacheState('segments', result.fromCache);
      },

      async createSegment(values) {
        const record = await deps.segments.create({
          name: values.name.trim(),
          description: values.description.trim(),
          rules: rulesBody(values),
        });
        set((s) => ({ segments: [record, ...s.segments] }));
        get().showToast('success', 'Segment created');
        return record;
      },

      async updateSegment(id, values) {
        const record = await deps.segments.update(id, {
          name: values.name.trim(),
          description: values.description.trim(),
          rules: rulesBody(values),
        });
        set((s) => ({ segments: s.segments.map((x) => (x.id === id ? record : x)) }));
        get().showToast('success', 'Segment saved');
        return record;
      },

      async deleteSegment(id) {
        await deps.segments.delete(id);
        set((s) => ({ segments: s.segments.filter((x) => x.id !== id) }));
        get().showToast('success', 'Segment deleted');
      },
    };
  };
}
