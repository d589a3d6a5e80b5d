import { isApiError, isOfflineError } from '../../core/api/apiError';
import type { EnqueueInput } from '../../core/offline/mutationQueue';
import type { CachedResult } from '../../core/offline/readCache';
import type { QueuedMutation } from '../../core/offline/queuedMutation';
import { failureText } from '../../core/store/failureText';
import type { LoadState, SliceCreator } from '../../core/store/types';
import type { CustomerService, CustomerUpdateBody, CustomerWriteBody } from './api';
import {
  DEFAULT_CUSTOMER_FILTERS,
  fullName,
  type Customer,
  type CustomerFilters,
  type CustomerFormValues,
  type CustomerPage,
  type CustomerTag,
  type TeamMemberOption,
} from './model';
import { reloadIfPresent, storeList, type RelatedConversation } from './related';
import {
  applyValuesLocally,
  customerValuesOf,
  customerWriteBody,
  updateIdempotencyKey,
  validateCustomerValues,
} from './rules';

export type CustomerSlice = {
  customers: Customer[];
  visibleCustomers: Customer[];
  customerTotal: number;
  customerState: LoadState;
  selectedCustomerId: string | undefined;
  customerFilters: CustomerFilters;
  tags: CustomerTag[];
  teamMembers: TeamMemberOption[];
  loadCustomers(): Promise<void>;
  loadCustomerTags(): Promise<void>;
  loadTeamMembers(): Promise<void>;
  setCustomerSearch(search: string): Promise<void>;
  setCustomerStatusFilter(status: string): Promise<void>;
  setCustomerTagFilter(tagId: string): Promise<void>;
  setCustomerAgentFilter(agentId: string): Promise<void>;
  setCustomerSort(sort: string): Promise<void>;
  setCustomerPage(page: number): Promise<void>;
  /** Applies several list-query values at once (the list screen's address query) with one reload. */
  applyCustomerQuery(query: Partial<CustomerFilters>): Promise<void>;
  toggleArchivedCustomers(): Promise<void>;
  selectCustomer(id: string | undefined): void;
  createCustomer(values: CustomerFormValues): Promise<Customer>;
  updateCustomer(id: string, values: CustomerFormValues): Promise<Customer>;
  archiveCustomer(id: string): Promise<void>;
  restoreCustomer(id: string): Promise<void>;
  addCustomerNote(id: string, text: string): Promise<void>;
  setCustomerTags(id: string, tagIds: string[]): Promise<void>;
  assignCustomerAgent(id: string, agentId: string | undefined): Promise<void>;
};

declare module '../../core/store/types' {
  interface DomainSlices extends CustomerSlice {}
}

type UpdateWrite = {
  stored: Customer;
  /** The form values the change amounts to; they name the queued write. */
  values: CustomerFormValues;
  body: CustomerWriteBody;
  /** The stored record as the change leaves it, shown while queued. */
  local: () => Customer;
  done: string;
  localWhenMissing?: boolean;
  afterSave?: (record: Customer) => Promise<Customer>;
  beforeReload?: () => void;
};

/** The server does not offer the call (an older server): 404 or 405. */
function isMissingOperation(error: unknown): boolean {
  return isApiError(error) && (error.status === 404 || error.status === 405);
}

export type CustomerSliceDependencies = {
  service: CustomerService;
  loadWithCache: <T>(entityType: string, fetch: () => Promise<T>) => Promise<CachedResult<T>>;
  enqueueMutation: (input: EnqueueInput) => Promise<QueuedMutation>;
  now: () => Date;
};

export function createCustomerSlice(deps: CustomerSliceDependencies): SliceCreator<CustomerSlice> {
  const { service } = deps;
  return (set, get) => {
    let loadSerial = 0;
    // Records written from this client stay held across reloads, so an open profile keeps its
    // record after a write moves it off the loaded page (archiving it, say).
    const changedIds = new Set<string>();

    const replaceStored = (record: Customer) => {
      changedIds.add(record.id);
      set((s) => ({
        customers: s.customers.some((c) => c.id === record.id)
          ? s.customers.map((c) => (c.id === record.id ? record : c))
          : [record, ...s.customers],
      }));
    };

    const reload = () => get().loadCustomers();

    const filtersThenReload = async (patch: Partial<CustomerFilters>) => {
      set((s) => ({ customerFilters: { ...s.customerFilters, ...patch } }));
      await reload();
    };

    const addActivity = (customer: Customer, title: string, body: string): Customer => {
      const at = deps.now();
      return {
        ...customer,
        activities: [
          { id: `activity-${customer.id}-${at.getTime()}`, customerId: customer.id, type: 'customer-updated', title, body, createdAt: at.toISOString() },
          ...customer.activities,
        ],
      };
    };

    /**
     * The one update path of the form and the profile: PATCH with the record's version; while the
     * server cannot be reached the change is queued and shown locally. Where the server lacks the
     * operation (404 or 405), changes that once lived only here stay local.
     */
    const writeUpdate = async (write: UpdateWrite): Promise<Customer> => {
      const { stored } = write;
      const id = stored.id;
      const body: CustomerUpdateBody = { ...write.body, expected_version: stored.version };
      try {
        let record = await service.update(id, body);
        if (write.afterSave) record = await write.afterSave(record);
        replaceStored(record);
        get().showToast('success', write.done);
        write.beforeReload?.();
        await reload();
        return record;
      } catch (error) {
        if (write.localWhenMissing && isMissingOperation(error)) {
          const local = write.local();
          replaceStored(local);
          get().showToast('success', write.done);
          write.beforeReload?.();
          await reload();
          return local;
        }
        if (!isOfflineError(error)) throw error;
      }
      const queued = await deps.enqueueMutation({
        method: 'PATCH',
        path: `/api/v1/customers/${encodeURIComponent(id)}`,
        body,
        entityType: 'customer',
        entityId: id,
        ...(stored.version === undefined ? {} : { expectedVersion: stored.version }),
        idempotencyKey: updateIdempotencyKey(id, stored.version, write.values),
      });
      const local = write.local();
      replaceStored(local);
      write.beforeReload?.();
      get().showToast('info', 'Customer update queued', `Will sync when the backend is reachable (attempt ${queued.attempts + 1}).`);
      return local;
    };

    // The profile's controls have no form to show a refusal (a stale version, say): a toast does.
    const profileChange = async (failed: string, write: UpdateWrite) => {
      try {
        await writeUpdate(write);
      } catch (error) {
        get().showToast('error', failed, isApiError(error) ? error.detail : failureText(error));
      }
    };

    const archiveOrRestore = async (id: string, archive: boolean) => {
      const stored = get().customers.find((c) => c.id === id);
      if (!stored) return;
      const record = archive ? await service.archive(id) : await service.restore(id);
      replaceStored(record);
      get().showToast('success', archive ? 'Customer archived' : 'Customer restored');
      await reload();
      const name = fullName(record) || fullName(stored);
      get().appendAuditEvent({
        action: archive ? 'customer.archived' : 'customer.restored',
        entityType: 'customer',
        entityId: id,
        entityLabel: name,
        summary: `Customer ${name} was ${archive ? 'archived' : 'restored'}.`,
        severity: archive ? 'warning' : 'info',
      });
    };

    return {
      customers: [],
      visibleCustomers: [],
      customerTotal: 0,
      customerState: 'idle',
      selectedCustomerId: undefined,
      customerFilters: { ...DEFAULT_CUSTOMER_FILTERS },
      tags: [],
      teamMembers: [],

      async loadCustomers() {
        const serial = ++loadSerial;
        set({ customerState: 'loading', error: undefined });
        const filters = get().customerFilters;
        try {
          const result = await deps.loadWithCache<CustomerPage>('customers', () => service.list(filters));
          if (serial !== loadSerial) return;
          const items = result.data.items;
          set((s) => ({
            customers: [...items, ...s.customers.filter((c) => changedIds.has(c.id) && !items.some((i) => i.id === c.id))],
            visibleCustomers: items,
            customerTotal: result.data.total,
            customerState: 'success',
          }));
          get().markEntityCacheState('customers', result.fromCache);
        } catch {
          if (serial !== loadSerial) return;
          set({ customerState: 'error', error: 'Failed to load customers.' });
          get().markEntityCacheState('customers', false);
        }
      },

      async loadCustomerTags() {
        try {
          set({ tags: await service.listTags() });
        } catch {
          // The tag filter and chips simply offer nothing until a later load succeeds.
        }
      },

      async loadTeamMembers() {
        try {
          const members = await service.listTeamMembers();
          set({ teamMembers: members.filter((m) => m.id !== '') });
        } catch {
          // Without the team list the selectors offer only "Unassigned".
        }
      },

      setCustomerSearch: (search) => filtersThenReload({ search, page: 1 }),
      setCustomerStatusFilter: (status) => filtersThenReload({ status, page: 1 }),
      setCustomerTagFilter: (tagId) => filtersThenReload({ tagId, page: 1 }),
      setCustomerAgentFilter: (assignedAgentId) => filtersThenReload({ assignedAgentId, page: 1 }),
      setCustomerSort: (sort) => filtersThenReload({ sort, page: 1 }),
      setCustomerPage: (page) => filtersThenReload({ page }),
      applyCustomerQuery: (query) => filtersThenReload(query),
      toggleArchivedCustomers: () => filtersThenReload({ includeArchived: !get().customerFilters.includeArchived, page: 1 }),

      selectCustomer: (id) => set({ selectedCustomerId: id }),

      async createCustomer(values) {
        const problems = validateCustomerValues(values, get().customers);
        if (problems[0]) throw new Error(problems[0]);
        let record = await service.create(customerWriteBody(values));
        if (values.status === 'archived') record = await service.archive(record.id);
        const note = values.note.trim();
        let noteFailure: unknown;
        if (note !== '') {
          try {
            record = await service.addNote(record.id, note);
          } catch (error) {
            if (!isMissingOperation(error)) noteFailure = error;
          }
        }
        changedIds.add(record.id);
        set((s) => ({ customers: [record, ...s.customers.filter((c) => c.id !== record.id)], selectedCustomerId: record.id }));
        get().showToast('success', 'Customer created', `${record.firstName} is now searchable.`);
        if (noteFailure !== undefined) get().showToast('error', 'Opening note not saved', failureText(noteFailure));
        await reload();
        return record;
      },

      async updateCustomer(id, values) {
        const stored = get().customers.find((c) => c.id === id);
        if (!stored) throw new Error('Customer not found.');
        const problems = validateCustomerValues(values, get().customers.filter((c) => c.id !== id));
        if (problems[0]) {
          get().showToast('error', 'Customer not saved', problems[0]);
          throw new Error(problems[0]);
        }
        return writeUpdate({
          stored,
          values,
          body: customerWriteBody(values),
          local: () => applyValuesLocally(stored, values, deps.now()),
          done: 'Customer updated',
          afterSave: async (record) => {
            const archive = values.status === 'archived';
            if (archive === (record.status === 'archived')) return record;
            return archive ? service.archive(id) : service.restore(id);
          },
        });
      },
      archiveCustomer: (id) => archiveOrRestore(id, true),
      restoreCustomer: (id) => archiveOrRestore(id, false),

      async addCustomerNote(id, text) {
        if (!get().customers.some((c) => c.id === id) || text.trim() === '') return;
        replaceStored(await service.addNote(id, text.trim()));
        get().showToast('success', 'Note added');
        await reload();
      },

      async setCustomerTags(id, tagIds) {
        const stored = get().customers.find((c) => c.id === id);
        if (!stored) return;
        await profileChange('Tags not updated', {
          stored,
          values: { ...customerValuesOf(stored), tagIds: [...tagIds] },
          body: { tag_ids: [...tagIds] },
          local: () => addActivity({ ...stored, tagIds: [...tagIds] }, 'Tags updated', 'Customer tags were updated.'),
          done: 'Tags updated',
          localWhenMissing: true,
        });
      },

      async assignCustomerAgent(id, agentId) {
        const stored = get().customers.find((c) => c.id === id);
        if (!stored) return;
        const changed: Customer = { ...stored };
        if (agentId === undefined) delete changed.assignedAgentId;
        else changed.assignedAgentId = agentId;
        const values = customerValuesOf(stored);
        if (agentId === undefined) delete values.assignedAgentId;
        else values.assignedAgentId = agentId;
        await profileChange('Agent assignment not updated', {
          stored,
          values,
          body: { assigned_membership_id: agentId ?? null },
          local: () => addActivity(changed, 'Agent assignment changed', 'Assigned agent was updated.'),
          done: 'Agent assignment updated',
          localWhenMissing: true,
          beforeReload: () => {
            const at = deps.now().toISOString();
            const conversations = storeList<RelatedConversation>(get(), 'conversations');
            if (conversations.some((c) => c.customerId === id)) {
              const assignment = agentId === undefined ? {} : { agentId, assignedAt: at };
              set({
                conversations: conversations.map((c) => (c.customerId === id ? { ...c, assignment } : c)),
              } as never);
            }
            reloadIfPresent(get(), 'loadConversations');
          },
        });
      },
    };
  };
}
