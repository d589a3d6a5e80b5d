import { useAppStore } from '../../../core/store/appStore';
import type { LoadState, SliceCreator } from '../../../core/store/types';
import type { AuditEvent } from '../../../core/store/auditTrail';
import { auditService, type AuditService } from './api';
import { DEFAULT_AUDIT_FILTERS, passesAuditFilters, type AuditFilters } from './model';

/** `auditEvents` and `appendAuditEvent` live in the core store; this adds the screens' part. */
export type AuditSlice = {
  visibleAuditEvents: AuditEvent[];
  selectedAuditEventId: string | undefined;
  auditFilters: AuditFilters;
  auditState: LoadState;
  loadAuditEvents(): Promise<void>;
  setAuditSearch(search: string): Promise<void>;
  setAuditActorFilter(actorId: string): Promise<void>;
  setAuditEntityFilter(entityType: string): Promise<void>;
  setAuditSeverityFilter(severity: string): Promise<void>;
  setAuditDateFrom(date: string): Promise<void>;
  setAuditDateTo(date: string): Promise<void>;
  /** Resets search, actor, entity, severity and both dates with one reload. */
  clearAuditFilters(): Promise<void>;
  selectAuditEvent(id: string | undefined): void;
};

declare module '../../../core/store/types' {
  interface DomainSlices extends AuditSlice {}
}

export function createAuditSlice(service: AuditService): SliceCreator<AuditSlice> {
  return (set, get) => {
    let loadSerial = 0;
    const withFilter = async (patch: Partial<AuditFilters>) => {
      set((s) => ({ auditFilters: { ...s.auditFilters, ...patch } }));
      await get().loadAuditEvents();
    };
    return {
      visibleAuditEvents: [],
      selectedAuditEventId: undefined,
      auditFilters: { ...DEFAULT_AUDIT_FILTERS },
      auditState: 'idle',

      async loadAuditEvents() {
        const serial = ++loadSerial;
        set({ auditState: 'loading' });
        try {
          const events = await service.list();
          if (serial !== loadSerial) return;
          const filters = get().auditFilters;
          set({
            auditEvents: events,
            visibleAuditEvents: events.filter((e) => passesAuditFilters(e, filters)),
            auditState: 'success',
          });
        } catch {
          if (serial === loadSerial) set({ auditState: 'error' });
        }
      },

      setAuditSearch: (search) => withFilter({ search }),
      setAuditActorFilter: (actorId) => withFilter({ actorId: actorId === '' ? 'all' : actorId }),
      setAuditEntityFilter: (entityType) => withFilter({ entityType: entityType === '' ? 'all' : entityType }),
      setAuditSeverityFilter: (severity) => withFilter({ severity: severity === '' ? 'all' : severity }),
      setAuditDateFrom: (dateFrom) => withFilter({ dateFrom }),
      setAuditDateTo: (dateTo) => withFilter({ dateTo }),
      clearAuditFilters: () => withFilter({ ...DEFAULT_AUDIT_FILTERS }),
      selectAuditEvent: (id) => set({ selectedAuditEventId: id }),
    };
  };
}

let registered = false;

/** Adds the audit slice to the program's store once; the screens call it on import. */
export function registerAuditSlice(): void {
  if (registered) return;
  registered = true;
  useAppStore.registerSlice(createAuditSlice(auditService));
}
