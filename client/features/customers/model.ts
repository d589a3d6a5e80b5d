export type CustomerStatus = 'lead' | 'active' | 'vip' | 'inactive' | 'archived';

export const CUSTOMER_STATUSES: readonly CustomerStatus[] = ['lead', 'active', 'vip', 'inactive', 'archived'];

export const STATUS_LABELS: Readonly<Record<CustomerStatus, string>> = {
  active: 'Active',
  lead: 'Lead',
  vip: 'VIP',
  inactive: 'Inactive',
  archived: 'Archived',
};

/** The order the status filter lists them in. */
export const STATUS_FILTER_ORDER: readonly CustomerStatus[] = ['active', 'lead', 'vip', 'inactive', 'archived'];

export function statusLabel(status: string): string {
  return (STATUS_LABELS as Record<string, string | undefined>)[status] ?? status;
}

export type CustomerNote = { id: string; authorId: string; body: string; createdAt: string };

export type CustomerActivity = {
  id: string;
  customerId: string;
  type: string;
  title: string;
  body: string;
  createdAt: string;
};

export type CustomField = { id: string; label: string; value: string };

export type Customer = {
  id: string;
  version?: number;
  firstName: string;
  lastName: string;
  phone: string;
  email?: string;
  assignedAgentId?: string;
  status: string;
  tagIds: string[];
  createdAt: string;
  lastInteractionAt: string;
  totalSpent: number;
  orderCount: number;
  conversationIds: string[];
  openTicketCount: number;
  customFields: CustomField[];
  notes: CustomerNote[];
  activities: CustomerActivity[];
  recentOrders: unknown[];
};

export type CustomerTag = { id: string; label: string; color: string };

export type TeamMemberOption = { id: string; name: string };

export type CustomerFormValues = {
  firstName: string;
  lastName: string;
  phone: string;
  email: string;
  status: string;
  assignedAgentId?: string;
  tagIds: string[];
  note: string;
  customFields: { label: string; value: string }[];
};

export type CustomerSort = 'last-interaction' | string;

export type CustomerFilters = {
  search: string;
  status: string;
  tagId: string;
  assignedAgentId: string;
  includeArchived: boolean;
  sort: CustomerSort;
  page: number;
  pageSize: number;
};

export const DEFAULT_CUSTOMER_FILTERS: CustomerFilters = {
  search: '',
  status: 'all',
  tagId: 'all',
  assignedAgentId: 'all',
  includeArchived: false,
  sort: 'last-interaction',
  page: 1,
  pageSize: 8,
};

export type CustomerPage = { items: Customer[]; total: number; page: number; pageSize: number; pages: number };

export function fullName(customer: Pick<Customer, 'firstName' | 'lastName'>): string {
  return [customer.firstName, customer.lastName].filter((part) => part !== '').join(' ');
}

/** What a row or heading calls the customer: the name, or the phone when there is none. */
export function shownName(customer: Customer): string {
  return fullName(customer) || customer.phone;
}

export function listInitials(customer: Customer): string {
  return `${customer.firstName.charAt(0)}${customer.lastName.charAt(0)}`.toUpperCase();
}

export function detailInitial(customer: Customer): string {
  return customer.firstName.charAt(0).toUpperCase();
}
