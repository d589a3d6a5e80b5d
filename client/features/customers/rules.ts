import type { CustomerWriteBody } from './api';
import type { CustomField, Customer, CustomerFormValues } from './model';

/** Trim, keep only digits and "+", and write a bare leading country code 254 as "+254". */
export function normalisePhone(phone: string): string {
  const kept = phone.trim().replace(/[^\d+]/g, '');
  return kept.startsWith('254') ? `+${kept}` : kept;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmail(email: string): boolean {
  return EMAIL.test(email);
}

/** Messages in the order the form shows them; empty when the values can be saved. */
export function validateCustomerValues(values: CustomerFormValues, others: readonly Customer[]): string[] {
  const messages: string[] = [];
  if (values.firstName.trim() === '') messages.push('First name is required.');
  const phone = normalisePhone(values.phone);
  if (phone === '') messages.push('Phone number is required.');
  else if (others.some((c) => normalisePhone(c.phone) === phone)) {
    messages.push('A customer with this phone number already exists.');
  }
  const email = values.email.trim();
  if (email !== '' && !isValidEmail(email)) messages.push('Enter a valid email address.');
  return messages;
}

export function displayNameOf(values: Pick<CustomerFormValues, 'firstName' | 'lastName'>): string {
  const parts = [values.firstName.trim(), values.lastName.trim()].filter((p) => p !== '');
  return parts.length > 0 ? parts.join(' ') : values.firstName;
}

/**
 * The wire body of a create or update: every field of the form. The phone goes as typed (the
 * server normalises it); an empty email clears it; "archived" is not a lifecycle status on the
 * server but a separate archive call, so it is left out here.
 */
export function customerWriteBody(values: CustomerFormValues): CustomerWriteBody {
  const email = values.email.trim();
  const body: CustomerWriteBody = {
    display_name: displayNameOf(values),
    primary_phone: values.phone,
    primary_email: email === '' ? null : email,
    assigned_membership_id: values.assignedAgentId ?? null,
    tag_ids: [...values.tagIds],
    custom_fields: values.customFields.map((f) => ({ label: f.label, value: f.value })),
  };
  if (values.status !== 'archived') body.lifecycle_status = values.status;
  return body;
}

/** The submitted values with their keys in one fixed order, so equal edits give equal keys. */
function orderedValues(values: CustomerFormValues): Record<string, unknown> {
  const ordered: Record<string, unknown> = {
    firstName: values.firstName,
    lastName: values.lastName,
    phone: values.phone,
    email: values.email,
    status: values.status,
  };
  if (values.assignedAgentId !== undefined) ordered.assignedAgentId = values.assignedAgentId;
  ordered.tagIds = values.tagIds;
  ordered.note = values.note;
  ordered.customFields = values.customFields.map((f) => ({ label: f.label, value: f.value }));
  return ordered;
}

export function updateIdempotencyKey(customerId: string, version: number | undefined, values: CustomerFormValues): string {
  return `customer:${customerId}:update:${version ?? 'unknown'}:${JSON.stringify(orderedValues(values))}`;
}

/** The stored record as it will be once a queued edit reaches the server. */
export function applyValuesLocally(customer: Customer, values: CustomerFormValues, now: Date): Customer {
  const at = now.toISOString();
  const email = values.email.trim();
  const customFields: CustomField[] = values.customFields.map((field, index) => ({
    id: customer.customFields[index]?.id ?? `field-${customer.id}-${index}`,
    label: field.label,
    value: field.value,
  }));
  const next: Customer = {
    ...customer,
    firstName: values.firstName.trim(),
    lastName: values.lastName.trim(),
    phone: normalisePhone(values.phone),
    status: values.status,
    tagIds: [...values.tagIds],
    customFields,
    lastInteractionAt: at,
    activities: [
      {
        id: `activity-${customer.id}-${now.getTime()}`,
        customerId: customer.id,
        type: 'customer-updated',
        title: 'Customer updated',
        body: 'Customer profile was edited.',
        createdAt: at,
      },
      ...customer.activities,
    ],
  };
  if (email === '') delete next.email;
  else next.email = email;
  if (values.assignedAgentId === undefined) delete next.assignedAgentId;
  else next.assignedAgentId = values.assignedAgentId;
  return next;
}

export function newCustomerValues(): CustomerFormValues {
  return {
    firstName: '',
    lastName: '',
    phone: '+254 ',
    email: '',
    status: 'lead',
    tagIds: [],
    note: '',
    customFields: [{ label: 'City', value: '' }],
  };
}

export function customerValuesOf(customer: Customer): CustomerFormValues {
  const values: CustomerFormValues = {
    firstName: customer.firstName,
    lastName: customer.lastName,
    phone: customer.phone,
    email: customer.email ?? '',
    status: customer.status,
    tagIds: [...customer.tagIds],
    note: '',
    customFields:
      customer.customFields.length > 0
        ? customer.customFields.map((f) => ({ label: f.label, value: f.value }))
        : [{ label: 'City', value: '' }],
  };
  if (customer.assignedAgentId !== undefined) values.assignedAgentId = customer.assignedAgentId;
  return values;
}

/** Rows left blank in both cells are not part of what is saved. */
export function withoutBlankFields(values: CustomerFormValues): CustomerFormValues {
  return { ...values, customFields: values.customFields.filter((f) => f.label.trim() !== '' || f.value.trim() !== '') };
}
