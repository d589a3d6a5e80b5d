import { api, type Transport } from '../../core/api/transport';
import type {
  CustomField,
  Customer,
  CustomerActivity,
  CustomerFilters,
  CustomerNote,
  CustomerPage,
  CustomerTag,
  TeamMemberOption,
} from './model';
import type { RelatedConversation, RelatedOrder, RelatedTicket } from './related';
import { asList, asRecord, integer, optionalText, text } from './wire';

export function mapCustomerNote(wire: unknown): CustomerNote {
  const w = asRecord(wire);
  return { id: text(w.id), authorId: text(w.author_user_id), body: text(w.body), createdAt: text(w.created_at) };
}

export function mapCustomerActivity(wire: unknown, customerId: string): CustomerActivity {
  const w = asRecord(wire);
  const summary = text(w.summary);
  return { id: text(w.id), customerId, type: 'customer-updated', title: summary, body: summary, createdAt: text(w.created_at) };
}

function mapCustomField(wire: unknown, customerId: string, index: number): CustomField {
  const w = asRecord(wire);
  return { id: text(w.id) || `field-${customerId}-${index}`, label: text(w.label), value: text(w.value) };
}

export function mapCustomer(wire: unknown): Customer {
  const w = asRecord(wire);
  const id = text(w.id);
  const customer: Customer = {
    id,
    firstName: text(w.display_name),
    lastName: '',
    phone: text(w.primary_phone),
    status: w.is_archived === true ? 'archived' : text(w.lifecycle_status),
    tagIds: asList(w.tag_ids).map(text),
    createdAt: text(w.created_at),
    lastInteractionAt: text(w.last_activity_at) || text(w.updated_at),
    totalSpent: 0,
    orderCount: 0,
    conversationIds: [],
    openTicketCount: 0,
    customFields: asList(w.custom_fields).map((f, index) => mapCustomField(f, id, index)),
    notes: asList(w.notes).map(mapCustomerNote),
    activities: asList(w.activities).map((a) => mapCustomerActivity(a, id)),
    recentOrders: [],
  };
  if (typeof w.version === 'number') customer.version = w.version;
  const email = optionalText(w.primary_email);
  if (email !== undefined) customer.email = email;
  const agent = optionalText(w.assigned_membership_id);
  if (agent !== undefined) customer.assignedAgentId = agent;
  return customer;
}

export function mapCustomerTag(wire: unknown): CustomerTag {
  const w = asRecord(wire);
  return { id: text(w.id), label: text(w.name), color: text(w.color_token) };
}

/** The agents offered by the assignment selectors, from the team list. */
export function mapTeamMemberOption(wire: unknown): TeamMemberOption {
  const w = asRecord(wire);
  const name = text(w.display_name) || [text(w.first_name), text(w.last_name)].filter(Boolean).join(' ') || text(w.email);
  return { id: text(w.membership_id), name };
}

export function mapCustomerPage(wire: unknown): CustomerPage {
  const w = asRecord(wire);
  return {
    items: asList(w.items).map(mapCustomer),
    total: integer(w.total),
    page: integer(w.page, 1),
    pageSize: integer(w.page_size),
    pages: integer(w.pages),
  };
}

/** What a create or update may carry; an update sends only the fields it changes. */
export type CustomerWriteBody = {
  display_name?: string;
  primary_phone?: string;
  primary_email?: string | null;
  lifecycle_status?: string;
  assigned_membership_id?: string | null;
  tag_ids?: string[];
  custom_fields?: { label: string; value: string }[];
};

export type CustomerCreateBody = CustomerWriteBody & { source?: string };
export type CustomerUpdateBody = CustomerWriteBody & { expected_version?: number };

type ListQueryFilters = Pick<
  CustomerFilters,
  'search' | 'status' | 'tagId' | 'assignedAgentId' | 'includeArchived' | 'page' | 'pageSize'
>;

export function customerListQuery(filters: ListQueryFilters): string {
  const query = new URLSearchParams();
  if (filters.search !== '') query.set('search', filters.search);
  if (filters.status !== 'all') query.set('lifecycle_status', filters.status);
  if (filters.tagId !== 'all') query.set('tag_id', filters.tagId);
  if (filters.assignedAgentId !== 'all') query.set('assigned_membership_id', filters.assignedAgentId);
  if (filters.includeArchived) query.set('include_archived', 'true');
  query.set('page', String(filters.page));
  query.set('page_size', String(filters.pageSize));
  return query.toString();
}

/** The customer's support tickets as the profile lists them. */
export function mapRelatedTicket(wire: unknown): RelatedTicket {
  const w = asRecord(wire);
  return {
    id: text(w.id),
    ticketNumber: text(w.ticket_number),
    title: text(w.title),
    customerId: text(w.customer_id),
    status: text(w.status),
    category: text(w.category),
    createdAt: text(w.created_at),
  };
}

export function mapRelatedConversation(wire: unknown): RelatedConversation {
  const w = asRecord(wire);
  const conversation: RelatedConversation = {
    id: text(w.id),
    customerId: text(w.customer_id),
    status: text(w.status),
    unreadCount: integer(w.unread_count),
    lastMessagePreview: text(w.last_message_preview),
    lastMessageAt: text(w.last_message_at) || text(w.created_at),
  };
  const agent = optionalText(w.assigned_membership_id);
  if (agent !== undefined) conversation.assignment = { agentId: agent };
  return conversation;
}

const UNASSIGNABLE = new Set(['suspended', 'deactivated']);

const path = (id: string) => `/api/v1/customers/${encodeURIComponent(id)}`;

export function createCustomerService(transport: Transport = api) {
  return {
    async list(filters: CustomerFilters): Promise<CustomerPage> {
      return mapCustomerPage(await transport.get(`/api/v1/customers?${customerListQuery(filters)}`));
    },
    async getById(id: string): Promise<Customer | null> {
      try {
        return mapCustomer(await transport.get(path(id)));
      } catch {
        return null;
      }
    },
    async create(body: CustomerCreateBody): Promise<Customer> {
      return mapCustomer(await transport.post('/api/v1/customers', { ...body, source: body.source ?? 'manual' }));
    },
    async update(id: string, body: CustomerUpdateBody): Promise<Customer> {
      return mapCustomer(await transport.patch(path(id), body));
    },
    async archive(id: string): Promise<Customer> {
      return mapCustomer(await transport.post(`${path(id)}/archive`));
    },
    async restore(id: string): Promise<Customer> {
      return mapCustomer(await transport.post(`${path(id)}/restore`));
    },
    async addNote(id: string, body: string): Promise<Customer> {
      return mapCustomer(await transport.post(`${path(id)}/notes`, { body }));
    },
    /** The customer's own orders, newest first, for the profile's "Orders" section. */
    async listOrders(customerId: string): Promise<RelatedOrder[]> {
      const query = new URLSearchParams({ customer_id: customerId, page: '1', page_size: '20', sort: 'created_desc' });
      const page = asRecord(await transport.get(`/api/v1/orders?${query.toString()}`));
      return asList(page.items).map((o) => {
        const w = asRecord(o);
        const total = Number.parseFloat(text(w.grand_total));
        return {
          id: text(w.id),
          orderNumber: text(w.order_number),
          customerId: text(w.customer_id),
          status: text(w.status),
          total: Number.isFinite(total) ? total : 0,
          currency: text(w.currency) || 'KES',
          createdAt: text(w.created_at),
        };
      });
    },
    /** The customer's conversations for the profile's "Conversations" section. */
    async listConversations(customerId: string): Promise<RelatedConversation[]> {
      const query = new URLSearchParams({ customer_id: customerId, limit: '100', offset: '0' });
      const page = asRecord(await transport.get(`/api/v1/conversations?${query.toString()}`));
      return asList(page.items).map(mapRelatedConversation);
    },
    async listTags(): Promise<CustomerTag[]> {
      return asList(await transport.get('/api/v1/tags')).map(mapCustomerTag);
    },
    async listTickets(customerId: string): Promise<RelatedTicket[]> {
      const query = new URLSearchParams({ customer_id: customerId, page: '1', page_size: '100' });
      return asList(asRecord(await transport.get(`/api/v1/tickets?${query.toString()}`)).items).map(mapRelatedTicket);
    },
    async listTeamMembers(): Promise<TeamMemberOption[]> {
      // Suspended and deactivated members cannot take new customers.
      const members = asList(await transport.get('/api/v1/team')).filter(
        (m) => !UNASSIGNABLE.has(text(asRecord(m).status)),
      );
      return members.map(mapTeamMemberOption);
    },
  };
}

export type CustomerService = ReturnType<typeof createCustomerService>;

export const customerService: CustomerService = createCustomerService();
