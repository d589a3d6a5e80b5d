import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { BillingSection } from './BillingSection';

const subscription = (over: Record<string, unknown> = {}) => ({ status: 'pending_setup', can_write: true, setup_fee_required: true, setup_fee_kobo: 500000, currency: 'KES', current_period_end: null, grace_expires_at: null, enforcement_enabled: false, ...over });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('billing section', () => {
  it('shows the outstanding setup fee and starts its checkout in a new window, then reloads', async () => {
    signInWith(['billing.view', 'billing.manage']);
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const fake = serveApi({
      'GET /api/v1/billing/subscription': () => json(subscription()),
      'GET /api/v1/billing/invoices': () => json({ items: [], total: 0 }),
      'POST /api/v1/billing/setup-fee/initialize': () => json({ authorization_url: 'http://127.0.0.1:8787/billing/checkout/abc' }),
    });
    renderAt('/x', { '/x': <BillingSection /> });
    expect(await screen.findByText('Outstanding')).toBeInTheDocument();
    expect(screen.getByText('Setup fee due')).toBeInTheDocument();
    expect(screen.getByText('No invoices yet')).toBeInTheDocument();
    const pay = screen.getByRole('button', { name: 'Pay setup fee (KES 5,000.00)' });
    expect(screen.queryByRole('button', { name: 'Start monthly subscription' })).toBeNull();
    fireEvent.click(pay);
    await waitFor(() => expect(open).toHaveBeenCalledWith('http://127.0.0.1:8787/billing/checkout/abc', '_blank', 'noopener,noreferrer'));
    await waitFor(() => expect(fake.calls.filter((c) => c.path === '/api/v1/billing/subscription')).toHaveLength(2));
    expect(fake.calls.find((c) => c.path.startsWith('/api/v1/billing/invoices'))?.path).toBe('/api/v1/billing/invoices?page=1&page_size=25');
  });

  it.each([
    ['past_due', true],
    ['active', false],
  ])('with the setup fee paid and status %s, offers the subscription: %s', async (status, offered) => {
    signInWith(['billing.view', 'billing.manage']);
    serveApi({
      'GET /api/v1/billing/subscription': () => json(subscription({ status, setup_fee_required: false })),
      'GET /api/v1/billing/invoices': () => json({ items: [{ id: 'i', kind: 'setup_fee', amount_kobo: 500000, currency: 'KES', status: 'paid', paid_at: '2026-01-01T00:00:00Z' }] }),
    });
    renderAt('/x', { '/x': <BillingSection /> });
    expect(await screen.findByText('Paid')).toBeInTheDocument();
    expect(within(screen.getByRole('list', { name: 'Invoices' })).getByText('Setup fee')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Start monthly subscription' }) !== null).toBe(offered);
  });

  it('a checkout start without an address opens nothing and reloads', async () => {
    signInWith(['billing.view', 'billing.manage']);
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const fake = serveApi({
      'GET /api/v1/billing/subscription': () => json(subscription({ status: 'past_due', setup_fee_required: false })),
      'GET /api/v1/billing/invoices': () => json({ items: [] }),
      'POST /api/v1/billing/subscription/initialize': () => json({}),
    });
    renderAt('/x', { '/x': <BillingSection /> });
    fireEvent.click(await screen.findByRole('button', { name: 'Start monthly subscription' }));
    await waitFor(() => expect(fake.calls.filter((c) => c.path === '/api/v1/billing/subscription')).toHaveLength(2));
    expect(open).not.toHaveBeenCalled();
  });

  it('a user with billing.view but not billing.manage sees the tiles and Restricted instead of buttons', async () => {
    signInWith(['billing.view']);
    serveApi({ 'GET /api/v1/billing/subscription': () => json(subscription()), 'GET /api/v1/billing/invoices': () => json({ items: [] }) });
    renderAt('/x', { '/x': <BillingSection /> });
    expect(await screen.findByText('Restricted')).toBeInTheDocument();
    expect(screen.getByText('Outstanding')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Pay setup fee/ })).toBeNull();
  });
});
