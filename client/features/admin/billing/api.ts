import { api, type Transport } from '../../../core/api/transport';
import { asList, asRecord, flag, integer, optionalText, text } from '../wire';

export type Subscription = {
  status: string;
  canWrite: boolean;
  setupFeeRequired: boolean;
  setupFeeKobo: number;
  currency: string;
  currentPeriodEnd?: string;
  graceExpiresAt?: string;
  enforcementEnabled: boolean;
};

export type Invoice = { id: string; description: string; kind: string; amountKobo: number; currency: string; status: string; paidAt?: string; createdAt?: string };

export function readSubscription(value: unknown): Subscription {
  const w = asRecord(value);
  return {
    status: text(w.status),
    canWrite: flag(w.can_write, true),
    setupFeeRequired: flag(w.setup_fee_required),
    setupFeeKobo: integer(w.setup_fee_kobo),
    currency: text(w.currency) || 'KES',
    currentPeriodEnd: optionalText(w.current_period_end),
    graceExpiresAt: optionalText(w.grace_expires_at),
    enforcementEnabled: flag(w.enforcement_enabled),
  };
}

export function readInvoice(value: unknown): Invoice {
  const w = asRecord(value);
  return {
    id: text(w.id),
    description: text(w.description),
    kind: text(w.kind),
    amountKobo: integer(w.amount_kobo),
    currency: text(w.currency) || 'KES',
    status: text(w.status),
    paidAt: optionalText(w.paid_at),
    createdAt: optionalText(w.created_at),
  };
}

const checkoutUrl = (value: unknown) => optionalText(asRecord(value).authorization_url);

export function createBillingService(transport: Transport = api) {
  return {
    getSubscription: async () => readSubscription(await transport.get('/api/v1/billing/subscription')),
    listInvoices: async (page = 1, pageSize = 25) => asList(asRecord(await transport.get(`/api/v1/billing/invoices?page=${page}&page_size=${pageSize}`)).items).map(readInvoice),
    initializeSetupFee: async () => checkoutUrl(await transport.post('/api/v1/billing/setup-fee/initialize', {})),
    initializeSubscription: async () => checkoutUrl(await transport.post('/api/v1/billing/subscription/initialize', {})),
    cancelSubscription: (reason = '') => transport.post('/api/v1/billing/subscription/cancel', { reason }),
  };
}

export type BillingService = ReturnType<typeof createBillingService>;
export const billingService: BillingService = createBillingService();
