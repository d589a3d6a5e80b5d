import { api, type Transport } from '../../core/api/transport';
import {
  DEFAULT_TICKET_FILTERS,
  type TeamMember,
  type Ticket,
  type TicketChanges,
  type TicketEvent,
  type TicketFilters,
  type TicketFormValues,
  type TicketNote,
} from './model';
import { asList, asRecord, integer, optionalText, text } from './wire';

export function mapTicketNote(wire: unknown): TicketNote {
  const w = asRecord(wire);
  const note: TicketNote = { id: text(w.id), body: text(w.body), authorId: text(w.author_user_id), createdAt: text(w.created_at) };
  if (text(w.author_name) !== '') note.authorName = text(w.author_name);
  return note;
}

export function mapTicketEvent(wire: unknown): TicketEvent {
  const w = asRecord(wire);
  const event: TicketEvent = { id: text(w.id), event: text(w.event), createdAt: text(w.created_at) };
  const detail = optionalText(w.detail);
  if (detail !== undefined) event.detail = detail;
  const agent = optionalText(w.actor_user_id);
  if (agent !== undefined) event.agentId = agent;
  if (text(w.actor_name) !== '') event.agentName = text(w.actor_name);
  return event;
}

function setOptional<K extends 'conversationId' | 'orderId' | 'assignedAgentId' | 'resolvedAt' | 'closedAt' | 'dueAt'>(
  ticket: Ticket,
  key: K,
  value: unknown,
) {
  const v = optionalText(value);
  if (v !== undefined && v !== '') ticket[key] = v;
}

/** One mapping for both shapes: the detail's full ticket and the list's summary. */
export function mapTicket(wire: unknown): Ticket {
  const w = asRecord(wire);
  const full = Array.isArray(w.notes) || Array.isArray(w.timeline) || typeof w.description === 'string';
  const ticket: Ticket = {
    id: text(w.id),
    ticketNumber: text(w.ticket_number),
    title: text(w.title),
    description: full ? text(w.description) : '',
    status: text(w.status),
    priority: text(w.priority),
    category: text(w.category),
    customerId: text(w.customer_id),
    customerName: text(w.customer_name),
    source: full ? text(w.source) || 'manual' : 'manual',
    createdBy: full ? text(w.created_by_user_id) : '',
    createdAt: text(w.created_at),
    updatedAt: text(w.updated_at),
    tags: asList(w.tags).map(text).filter((t) => t !== ''),
    internalNotes: asList(w.notes).map(mapTicketNote),
    timeline: asList(w.timeline).map(mapTicketEvent),
    full,
  };
  if (full) {
    setOptional(ticket, 'conversationId', w.conversation_id);
    setOptional(ticket, 'orderId', w.order_id);
  }
  setOptional(ticket, 'assignedAgentId', w.assigned_membership_id);
  setOptional(ticket, 'resolvedAt', w.resolved_at);
  setOptional(ticket, 'closedAt', w.closed_at);
  // Summaries carry the due time too; the list's "Due" column needs it.
  setOptional(ticket, 'dueAt', w.due_at);
  if (typeof w.version === 'number') ticket.version = w.version;
  return ticket;
}

export function mapTeamMember(wire: unknown): TeamMember {
  const w = asRecord(wire);
  const name = text(w.display_name) || [text(w.first_name), text(w.last_name)].filter(Boolean).join(' ') || text(w.email);
  return { id: text(w.membership_id), name, email: text(w.email) };
}

export type TicketPage = { items: Ticket[]; total: number };

/** A customer as the ticket form offers it. */
export type CustomerOption = { id: string; name: string; phone: string; email?: string };

export function mapCustomerOption(wire: unknown): CustomerOption {
  const w = asRecord(wire);
  const option: CustomerOption = { id: text(w.id), name: text(w.display_name), phone: text(w.primary_phone) };
  if (text(w.primary_email) !== '') option.email = text(w.primary_email);
  return option;
}

export function ticketListQuery(filters: TicketFilters): string {
  const query = new URLSearchParams();
  const add = (name: string, value: string) => {
    if (value !== 'all' && value !== '') query.set(name, value);
  };
  add('status', filters.status);
  add('priority', filters.priority);
  add('category', filters.category);
  add('assigned_membership_id', filters.assignedAgentId);
  add('customer_id', filters.customerId);
  if (filters.search !== '') query.set('search', filters.search);
  query.set('page', String(filters.page));
  query.set('page_size', String(filters.pageSize));
  return query.toString();
}

/** The create body: title and description always, the rest when present; empty values are left out. */
export function ticketCreateBody(values: TicketFormValues): Record<string, unknown> {
  const body: Record<string, unknown> = { title: values.title, description: values.description ?? '' };
  const put = (name: string, value: string | undefined) => {
    if (value !== undefined && value !== '') body[name] = value;
  };
  put('customer_id', values.customerId);
  put('conversation_id', values.conversationId);
  put('order_id', values.orderId);
  put('source', values.source);
  put('status', values.status);
  put('priority', values.priority);
  put('category', values.category);
  put('assigned_membership_id', values.assignedAgentId);
  put('due_at', values.dueAt);
  if (values.tags && values.tags.length > 0) body.tags = values.tags;
  return body;
}

export function ticketUpdateBody(changes: TicketChanges, version?: number): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (changes.title !== undefined) body.title = changes.title;
  if (changes.description !== undefined) body.description = changes.description;
  if (changes.priority !== undefined) body.priority = changes.priority;
  if (changes.category !== undefined) body.category = changes.category;
  if (changes.assignedAgentId !== undefined) body.assigned_membership_id = changes.assignedAgentId;
  if (changes.dueAt !== undefined) body.due_at = changes.dueAt === '' ? null : changes.dueAt;
  if (changes.tags !== undefined) body.tags = changes.tags;
  if (version !== undefined) body.expected_version = version;
  return body;
}

const path = (id: string) => `/api/v1/tickets/${encodeURIComponent(id)}`;
const versioned = (body: Record<string, unknown>, version?: number) =>
  version === undefined ? body : { ...body, expected_version: version };

export function createTicketService(transport: Transport = api) {
  return {
    async list(filters: TicketFilters = DEFAULT_TICKET_FILTERS): Promise<TicketPage> {
      const w = asRecord(await transport.get(`/api/v1/tickets?${ticketListQuery(filters)}`));
      const items = asList(w.items).map(mapTicket);
      return { items, total: integer(w.total, items.length) };
    },
    async getById(id: string): Promise<Ticket> {
      return mapTicket(await transport.get(path(id)));
    },
    async create(values: TicketFormValues): Promise<Ticket> {
      return mapTicket(await transport.post('/api/v1/tickets', ticketCreateBody(values)));
    },
    async update(id: string, changes: TicketChanges, version?: number): Promise<Ticket> {
      return mapTicket(await transport.patch(path(id), ticketUpdateBody(changes, version)));
    },
    async assign(id: string, membershipId: string | null, version?: number): Promise<Ticket> {
      return mapTicket(await transport.post(`${path(id)}/assign`, versioned({ membership_id: membershipId }, version)));
    },
    async setStatus(id: string, status: string, version?: number): Promise<Ticket> {
      return mapTicket(await transport.post(`${path(id)}/status`, versioned({ status }, version)));
    },
    async addNote(id: string, body: string): Promise<TicketNote> {
      return mapTicketNote(await transport.post(`${path(id)}/notes`, { body }));
    },
    /** Active customers for the form's selector: the most recent ones, or those matching a search. */
    async listCustomerOptions(search = ''): Promise<CustomerOption[]> {
      const query = new URLSearchParams({ page: '1', page_size: '100' });
      if (search.trim() !== '') query.set('search', search.trim());
      const w = asRecord(await transport.get(`/api/v1/customers?${query.toString()}`));
      return asList(w.items)
        .filter((c) => asRecord(c).is_archived !== true)
        .map(mapCustomerOption);
    },
    /** The customer's summary; archived ones too unless `activeOnly`. Nothing on any failure. */
    async getCustomerOption(id: string, activeOnly = true): Promise<CustomerOption | undefined> {
      try {
        const w = asRecord(await transport.get(`/api/v1/customers/${encodeURIComponent(id)}`));
        return activeOnly && w.is_archived === true ? undefined : mapCustomerOption(w);
      } catch {
        return undefined;
      }
    },
    async listTeamMembers(): Promise<TeamMember[]> {
      const members = asList(await transport.get('/api/v1/team')).filter((m) => {
        const status = text(asRecord(m).status);
        return status !== 'suspended' && status !== 'deactivated';
      });
      return members.map(mapTeamMember).filter((m) => m.id !== '');
    },
  };
}

export type TicketService = ReturnType<typeof createTicketService>;

export const ticketService: TicketService = createTicketService();
