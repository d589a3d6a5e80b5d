import { cleanup, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { CustomerActivitySections } from './CustomerActivitySections';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const ticket = (id: string, createdAt: string) => ({
  id,
  ticket_number: `TKT-${id}`,
  title: `Issue ${id}`,
  status: 'in_progress',
  category: 'delivery_issue',
  customer_id: 'c-1',
  created_at: createdAt,
});

describe('customer profile support tickets', () => {
  it("fills from the customer's tickets on the server, newest first, with a way to open a new one", async () => {
    signInWith(['customers.view', 'tickets.view', 'tickets.create']);
    useAppStore.setState({ tickets: [] } as never);
    const fake = serveApi({
      'GET /api/v1/tickets': () => json({ items: [ticket('0001', '2026-03-01T08:00:00Z'), ticket('0002', '2026-03-02T08:00:00Z')], total: 2 }),
    });
    renderAt('/app/customers/c-1', { '/app/customers/:customerId': <CustomerActivitySections customerId="c-1" /> });
    const section = screen.getByRole('region', { name: 'Support tickets' });
    await waitFor(() => expect(within(section).getAllByRole('link', { name: /TKT-/ })).toHaveLength(2));
    expect(within(section).getAllByRole('link', { name: /TKT-/ }).map((l) => l.getAttribute('href'))).toEqual(['/app/tickets/0002', '/app/tickets/0001']);
    expect(within(section).getByText('TKT-0002: Issue 0002')).toBeInTheDocument();
    expect(fake.calls.map((c) => c.path)).toContain('/api/v1/tickets?customer_id=c-1&page=1&page_size=100');
    expect(within(section).getByRole('link', { name: 'New ticket' })).toHaveAttribute('href', '/app/tickets');
  });

  it('asks nothing without tickets.view and says there are none', async () => {
    signInWith(['customers.view']);
    const fake = serveApi({});
    renderAt('/app/customers/c-1', { '/app/customers/:customerId': <CustomerActivitySections customerId="c-1" /> });
    expect(screen.getByText('This customer has no support tickets.')).toBeInTheDocument();
    expect(fake.calls.filter((c) => c.path.startsWith('/api/v1/tickets'))).toEqual([]);
    expect(screen.queryByRole('link', { name: 'New ticket' })).toBeNull();
  });
});
