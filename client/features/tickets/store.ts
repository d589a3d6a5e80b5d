import type { CachedResult } from '../../core/offline/readCache';
import type { LoadState, SliceCreator } from '../../core/store/types';
import { presentError } from '../../ui/errorPresentation';
import type { TicketPage, TicketService } from './api';
import {
  DEFAULT_TICKET_FILTERS,
  type TeamMember,
  type Ticket,
  type TicketChanges,
  type TicketFilters,
  type TicketFormValues,
} from './model';

export type TicketSlice = {
  tickets: Ticket[];
  visibleTickets: Ticket[];
  ticketTotal: number;
  ticketState: LoadState;
  ticketFilters: TicketFilters;
  selectedTicketId: string | undefined;
  /** Team members offered by the assignment selector and named in the list. */
  ticketAgents: TeamMember[];
  loadTickets(): Promise<void>;
  loadTicketAgents(): Promise<void>;
  setTicketSearch(search: string): Promise<void>;
  setTicketStatusFilter(status: string): Promise<void>;
  setTicketPriorityFilter(priority: string): Promise<void>;
  setTicketCategoryFilter(category: string): Promise<void>;
  setTicketAgentFilter(agentId: string): Promise<void>;
  setTicketCustomerFilter(customerId: string): Promise<void>;
  /** Several list-query values at once (the list screen's address query), one reload. */
  applyTicketQuery(query: Partial<TicketFilters>): Promise<void>;
  /** Selects and fetches the full ticket; answers whether the server had it. */
  selectTicket(id: string | undefined): Promise<boolean>;
  createTicket(values: TicketFormValues): Promise<Ticket>;
  updateTicket(id: string, changes: TicketChanges): Promise<Ticket | undefined>;
  assignTicket(id: string, agentId: string): Promise<void>;
  changeTicketStatus(id: string, status: string): Promise<void>;
  changeTicketPriority(id: string, priority: string): Promise<void>;
  addTicketNote(id: string, body: string): Promise<void>;
  resolveTicket(id: string): Promise<void>;
  closeTicket(id: string): Promise<void>;
  reopenTicket(id: string): Promise<void>;
};

declare module '../../core/store/types' {
  interface DomainSlices extends TicketSlice {}
}

export type TicketSliceDependencies = {
  service: TicketService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
  now: () => Date;
};

/**
 * A list summary never replaces a fuller copy: it brings its newer fields and the full copy
 * keeps its description, notes, timeline and links.
 */
export function mergeTicket(stored: Ticket | undefined, incoming: Ticket): Ticket {
  if (!stored || incoming.full || !stored.full) return incoming;
  if (stored.updatedAt > incoming.updatedAt) return stored;
  return {
    ...stored,
    ...incoming,
    description: stored.description,
    source: stored.source,
    createdBy: stored.createdBy,
    internalNotes: stored.internalNotes,
    timeline: stored.timeline,
    ...(stored.conversationId ? { conversationId: stored.conversationId } : {}),
    ...(stored.orderId ? { orderId: stored.orderId } : {}),
    full: true,
  };
}

type Loose = Record<string, unknown>;
type StoredCustomer = { id: string; activities?: unknown[] };

export function createTicketSlice(deps: TicketSliceDependencies): SliceCreator<TicketSlice> {
  const { service } = deps;
  return (set, get) => {
    let loadSerial = 0;

    const stored = (id: string) => get().tickets.find((t) => t.id === id);

    const replaceStored = (record: Ticket) =>
      set((s) => ({
        tickets: s.tickets.some((t) => t.id === record.id)
          ? s.tickets.map((t) => (t.id === record.id ? mergeTicket(t, record) : t))
          : [record, ...s.tickets],
        visibleTickets: s.visibleTickets.map((t) => (t.id === record.id ? mergeTicket(t, record) : t)),
      }));

    const reload = () => get().loadTickets();

    const filtersThenReload = async (patch: Partial<TicketFilters>) => {
      set((s) => ({ ticketFilters: { ...s.ticketFilters, ...patch } }));
      await reload();
    };

    const audit = (ticket: Ticket, action: string, summary: string, changes?: { field: string; before: unknown; after: unknown }[]) =>
      get().appendAuditEvent({
        action,
        entityType: 'ticket',
        entityId: ticket.id,
        entityLabel: ticket.ticketNumber,
        summary,
        severity: 'info',
        ...(changes ? { changes } : {}),
      });

    // A refused write leaves the record as it was and says why; after a conflict the current
    // copy is fetched so the next attempt starts from it.
    const failed = async (id: string, title: string, error: unknown) => {
      const { state, message } = presentError(error);
      get().showToast('error', title, message);
      if (state === 'conflict') {
        try {
          replaceStored(await service.getById(id));
        } catch {
          // The stale copy stays; the next load replaces it.
        }
      }
    };

    const statusChange = async (
      id: string,
      status: string,
      toast: { tone: 'success' | 'info'; title: string },
      auditOf: (ticket: Ticket, before: string | null) => [string, string, boolean],
    ) => {
      const before = stored(id);
      let record: Ticket;
      try {
        record = await service.setStatus(id, status, before?.version);
      } catch (error) {
        await failed(id, 'Status not updated', error);
        return;
      }
      replaceStored(record);
      get().showToast(toast.tone, toast.title);
      await reload();
      const [action, summary, withChange] = auditOf(record, before?.status ?? null);
      audit(record, action, summary, withChange ? [{ field: 'status', before: before?.status ?? null, after: status }] : undefined);
    };

    return {
      tickets: [],
      visibleTickets: [],
      ticketTotal: 0,
      ticketState: 'idle',
      ticketFilters: { ...DEFAULT_TICKET_FILTERS },
      selectedTicketId: undefined,
      ticketAgents: [],

      async loadTickets() {
        const serial = ++loadSerial;
        set({ ticketState: 'loading', error: undefined });
        const filters = get().ticketFilters;
        try {
          const result = await deps.loadWithCache<TicketPage>('tickets', () => service.list(filters));
          if (serial !== loadSerial) return;
          const items = result.data.items;
          set((s) => {
            const byId = new Map(s.tickets.map((t) => [t.id, t]));
            const merged = items.map((t) => mergeTicket(byId.get(t.id), t));
            const kept = s.tickets.filter((t) => t.full && !items.some((i) => i.id === t.id));
            return { tickets: [...merged, ...kept], visibleTickets: merged, ticketTotal: result.data.total, ticketState: 'success' };
          });
          get().markEntityCacheState('tickets', result.fromCache);
        } catch {
          if (serial !== loadSerial) return;
          set({ ticketState: 'error', error: 'Failed to load tickets.' });
          get().markEntityCacheState('tickets', false);
        }
      },

      async loadTicketAgents() {
        try {
          set({ ticketAgents: await service.listTeamMembers() });
        } catch {
          // Without the team list the selector offers only "Unassigned".
        }
      },

      setTicketSearch: (search) => filtersThenReload({ search, page: 1 }),
      setTicketStatusFilter: (status) => filtersThenReload({ status, page: 1 }),
      setTicketPriorityFilter: (priority) => filtersThenReload({ priority, page: 1 }),
      setTicketCategoryFilter: (category) => filtersThenReload({ category, page: 1 }),
      setTicketAgentFilter: (assignedAgentId) => filtersThenReload({ assignedAgentId, page: 1 }),
      setTicketCustomerFilter: (customerId) => filtersThenReload({ customerId, page: 1 }),
      applyTicketQuery: (query) => filtersThenReload(query),

      async selectTicket(id) {
        set({ selectedTicketId: id });
        if (id === undefined) return false;
        try {
          replaceStored(await service.getById(id));
          return true;
        } catch {
          return false;
        }
      },

      async createTicket(values) {
        const record = await service.create(values);
        set((s) => ({ tickets: [record, ...s.tickets.filter((t) => t.id !== record.id)] }));
        const customers = (get() as unknown as Loose).customers;
        if (record.customerId && Array.isArray(customers) && customers.some((c: StoredCustomer) => c.id === record.customerId)) {
          const at = deps.now().toISOString();
          const activity = {
            id: `activity-${record.id}`,
            customerId: record.customerId,
            type: 'ticket-created',
            title: 'Ticket created',
            body: record.title,
            createdAt: at,
          };
          set({
            customers: (customers as StoredCustomer[]).map((c) =>
              c.id === record.customerId ? { ...c, activities: [activity, ...(c.activities ?? [])] } : c,
            ),
          } as never);
        }
        get().showToast('success', `Ticket ${record.ticketNumber} created`);
        await reload();
        audit(record, 'ticket.created', `Ticket ${record.ticketNumber} "${record.title}" was created.`);
        return record;
      },

      async updateTicket(id, changes) {
        try {
          const record = await service.update(id, changes, stored(id)?.version);
          replaceStored(record);
          get().showToast('success', 'Ticket updated');
          await reload();
          return record;
        } catch (error) {
          await failed(id, 'Ticket not updated', error);
          return undefined;
        }
      },

      async assignTicket(id, agentId) {
        const before = stored(id);
        const to = agentId === '' ? null : agentId;
        let record: Ticket;
        try {
          record = await service.assign(id, to, before?.version);
        } catch (error) {
          await failed(id, 'Ticket not assigned', error);
          return;
        }
        replaceStored(record);
        get().showToast('success', 'Ticket assigned');
        await reload();
        const name = get().ticketAgents.find((m) => m.id === agentId)?.name ?? agentId;
        audit(record, 'ticket.assigned', `Ticket ${record.ticketNumber} assigned to ${name}.`, [
          { field: 'assignedAgentId', before: before?.assignedAgentId ?? null, after: to },
        ]);
      },

      changeTicketStatus: (id, status) =>
        statusChange(id, status, { tone: 'success', title: 'Status updated' }, (t) => [
          'ticket.status_changed',
          `Ticket ${t.ticketNumber} status changed to ${status}.`,
          true,
        ]),

      async changeTicketPriority(id, priority) {
        const before = stored(id);
        let record: Ticket;
        try {
          record = await service.update(id, { priority }, before?.version);
        } catch (error) {
          await failed(id, 'Priority not updated', error);
          return;
        }
        replaceStored(record);
        get().showToast('success', 'Priority updated');
        await reload();
        audit(record, 'ticket.priority_changed', `Ticket ${record.ticketNumber} priority changed to ${priority}.`, [
          { field: 'priority', before: before?.priority ?? null, after: priority },
        ]);
      },

      async addTicketNote(id, body) {
        const text = body.trim();
        if (text === '') return;
        try {
          await service.addNote(id, text);
          replaceStored(await service.getById(id));
        } catch (error) {
          await failed(id, 'Note not added', error);
          return;
        }
        get().showToast('success', 'Note added');
      },

      resolveTicket: (id) =>
        statusChange(id, 'resolved', { tone: 'success', title: 'Ticket resolved' }, (t) => [
          'ticket.resolved',
          `Ticket ${t.ticketNumber} resolved.`,
          true,
        ]),
      closeTicket: (id) =>
        statusChange(id, 'closed', { tone: 'info', title: 'Ticket closed' }, (t) => ['ticket.closed', `Ticket ${t.ticketNumber} was closed.`, false]),
      reopenTicket: (id) =>
        statusChange(id, 'reopened', { tone: 'info', title: 'Ticket reopened' }, (t) => [
          'ticket.reopened',
          `Ticket ${t.ticketNumber} was reopened.`,
          false,
        ]),
    };
  };
}
