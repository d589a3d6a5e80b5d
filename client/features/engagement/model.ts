/** Records, labels and defaults of broadcasts, templates, segments and automations. */

export type BroadcastStatus =
  | 'draft'
  | 'ready'
  | 'scheduled'
  | 'sending'
  | 'paused'
  | 'completed'
  | 'requires_attention'
  | 'cancelled'
  | 'failed';
export type DeliveryMode = 'whatsapp_mock' | 'whatsapp_cloud_template';
export type AudienceType = 'all_customers' | 'segment' | 'selected_customers';
export type Purpose = 'marketing' | 'utility';

export type BroadcastEvent = { id: string; event: string; detail?: string; createdAt: string; agentId?: string };

export type Broadcast = {
  id: string;
  name: string;
  status: string;
  description: string;
  channel: string;
  deliveryMode: string;
  purpose?: string;
  audienceType: string;
  segmentId?: string;
  customerIds: string[];
  templateId?: string;
  whatsappConnectionId?: string;
  providerTemplateId?: string;
  mediaAssetId?: string;
  messageBody: string;
  variables: Record<string, string>;
  providerTemplateSnapshot?: unknown;
  selectedCustomerIdsSnapshot?: string[];
  scheduledAt?: string;
  startedAt?: string;
  completedAt?: string;
  createdBy: string;
  createdAt: string;
  updatedAt: string;
  recipientCount: number;
  eligibleCount: number;
  ineligibleCount: number;
  sentCount: number;
  queuedCount: number;
  acceptedCount: number;
  deliveredCount: number;
  readCount: number;
  failedCount: number;
  retryScheduledCount: number;
  cancelledCount: number;
  ambiguousCount: number;
  failureReason?: string;
  activity: BroadcastEvent[];
  /** True when the record came from the detail endpoint rather than a list summary. */
  full: boolean;
};

export type BroadcastRecipient = {
  id: string;
  broadcastId: string;
  customerId: string;
  status: string;
  eligibilityStatus: string;
  ineligibilityReason?: string;
  maskedRecipient: string;
  consentStatusSnapshot: string;
  providerMessageId?: string;
  attemptCount: number;
  lastErrorCode?: string;
  lastErrorSummary?: string;
};

export type BroadcastDraft = {
  name: string;
  description: string;
  channel: string;
  deliveryMode: DeliveryMode;
  purpose: Purpose;
  audienceType: AudienceType;
  segmentId?: string;
  customerIds: string[];
  templateId?: string;
  whatsappConnectionId?: string;
  providerTemplateId?: string;
  mediaAssetId?: string;
  messageBody: string;
  variables: Record<string, string>;
};

export type BroadcastFilters = { search: string; status: string; audienceType: string };
export const DEFAULT_BROADCAST_FILTERS: BroadcastFilters = { search: '', status: 'all', audienceType: 'all' };

export const BROADCAST_STATUSES: readonly { value: BroadcastStatus; label: string }[] = [
  { value: 'draft', label: 'Draft' },
  { value: 'ready', label: 'Ready' },
  { value: 'scheduled', label: 'Scheduled' },
  { value: 'sending', label: 'Sending' },
  { value: 'paused', label: 'Paused' },
  { value: 'completed', label: 'Completed' },
  { value: 'requires_attention', label: 'Requires attention' },
  { value: 'cancelled', label: 'Cancelled' },
  { value: 'failed', label: 'Failed' },
];

export const DELIVERY_MODE_LABELS: Record<string, string> = {
  whatsapp_mock: 'Simulated draft',
  whatsapp_cloud_template: 'WhatsApp Cloud template draft',
};

export type TemplateCategory = 'marketing' | 'utility' | 'authentication' | 'service';

export type MessageTemplate = {
  id: string;
  name: string;
  body: string;
  variables: string[];
  category: string;
  language: string;
  status: string;
  createdAt: string;
  updatedAt: string;
};

export type TemplateValues = {
  name: string;
  category: string;
  language: string;
  body: string;
  variables: string;
  status: string;
};

export const TEMPLATE_CATEGORIES: readonly { value: TemplateCategory; label: string }[] = [
  { value: 'marketing', label: 'Marketing' },
  { value: 'utility', label: 'Utility' },
  { value: 'authentication', label: 'Authentication' },
  { value: 'service', label: 'Service' },
];

export const TEMPLATE_STATUSES: readonly { value: string; label: string }[] = [
  { value: 'draft', label: 'Draft' },
  { value: 'approved_mock', label: 'Active' },
  { value: 'archived', label: 'Archived' },
];

export type SegmentRule = { id: string; field: string; operator: string; value: string };

export type Segment = {
  id: string;
  name: string;
  description: string;
  rules: SegmentRule[];
  customerIds: string[];
  estimatedCount?: number;
  createdAt: string;
  updatedAt: string;
};

export type SegmentValues = { name: string; description: string; rules: SegmentRule[] };

export const RULE_FIELDS: readonly { value: string; label: string }[] = [
  { value: 'tag', label: 'Tag' },
  { value: 'city', label: 'City' },
  { value: 'assignedAgent', label: 'Assigned agent' },
  { value: 'archived', label: 'Archived' },
  { value: 'orderCount', label: 'Order count' },
  { value: 'totalSpend', label: 'Total spend' },
  { value: 'lastActivityDays', label: 'Days since last activity' },
];

export const RULE_OPERATORS: readonly { value: string; label: string }[] = [
  { value: 'equals', label: 'Equals' },
  { value: 'not_equals', label: 'Does not equal' },
  { value: 'contains', label: 'Contains' },
  { value: 'greater_than', label: 'Greater than' },
  { value: 'less_than', label: 'Less than' },
];

/** Automations are used in their wire form. */
export type Automation = {
  id: string;
  name: string;
  description: string;
  status: string;
  trigger_type: string;
  last_error_summary?: string;
  updated_at: string;
};

export type DryRunResult = { matched: boolean; actions_would_execute: string[]; validation_errors: string[] };

export type AutomationExecution = {
  id: string;
  status: string;
  safe_error_summary?: string;
  started_at: string;
  finished_at?: string;
};

export const AUTOMATION_STATUSES: readonly { value: string; label: string }[] = [
  { value: 'draft', label: 'Draft' },
  { value: 'enabled', label: 'Enabled' },
  { value: 'disabled', label: 'Disabled' },
  { value: 'error', label: 'Error' },
];

export const TRIGGER_TYPES: readonly { value: string; label: string }[] = [
  { value: 'customer_created', label: 'Customer created' },
  { value: 'customer_updated', label: 'Customer updated' },
  { value: 'conversation_opened', label: 'Conversation opened' },
  { value: 'task_created', label: 'Task created' },
  { value: 'task_overdue', label: 'Task overdue' },
  { value: 'task_completed', label: 'Task completed' },
  { value: 'order_created', label: 'Order created' },
  { value: 'order_status_changed', label: 'Order status changed' },
  { value: 'ticket_created', label: 'Ticket created' },
  { value: 'ticket_priority_changed', label: 'Ticket priority changed' },
  { value: 'ticket_resolved', label: 'Ticket resolved' },
  { value: 'broadcast_completed', label: 'Broadcast completed' },
  { value: 'broadcast_failed', label: 'Broadcast failed' },
];

export function labelOf(list: readonly { value: string; label: string }[], value: string): string {
  return list.find((e) => e.value === value)?.label ?? value;
}
