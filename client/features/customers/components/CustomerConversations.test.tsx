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

const conversation = (id: string, at: string, over: Record<string, unknown> = {}) => ({
  id,
  customer_id: 'c-1',
  status: 'open',
  unread_count: 0,
  last_message_preview: `Preview ${id}`,
  last_message_at: at,
  created_at: at,
  ...over,
});

describe('customer profile conversations', () => {
  it("fills from the customer's conversations on the server, newest first, the store's copy winning", async () => {
    signInWith(['customers.view', 'inbox.view']);
    useAppStore.setState({ conversations: [{ ...conversation('v2', '2026-03-03T00:00:00Z'), customerId: 'c-1', lastMessageAt: '2026-03-03T00:00:00Z', lastMessagePreview: 'Fresher', unreadCount: 0 }] } as never);
    const fake = serveApi({
      'GET /api/v1/conversations': () => json({ items: [conversation('v1', '2026-03-01T00:00:00Z', { unread_count: 2 }), conversation('v2', '2026-03-02T00:00:00Z')], total: 2 }),
    });
    renderAt('/app/customers/c-1', { '/app/customers/:customerId': <CustomerActivitySections customerId="c-1" /> });
    const section = screen.getByRole('region', { name: 'Conversations' });
    await waitFor(() => expect(within(section).getAllByRole('link', { name: /Preview|Fresher/ })).toHaveLength(2));
    expect(within(section).getAllByRole('link', { name: /Preview|Fresher/ }).map((l) => l.getAttribute('href'))).toEqual(['/app/inbox/v2', '/app/inbox/v1']);
    expect(within(section).getByText('Fresher')).toBeInTheDocument();
    expect(within(section).getByText('2 unread')).toBeInTheDocument();
    expect(fake.calls.map((c) => c.path)).toContain('/api/v1/conversations?customer_id=c-1&limit=100&offset=0');
    useAppStore.setState({ conversations: [] } as never);
  });

  it('asks nothing without inbox.view and keeps what the store holds', () => {
    signInWith(['customers.view']);
    const fake = serveApi({});
    renderAt('/app/customers/c-1', { '/app/customers/:customerId': <CustomerActivitySections customerId="c-1" /> });
    expect(screen.getByText('This customer has no conversation history.')).toBeInTheDocument();
    expect(fake.calls.filter((c) => c.path.startsWith('/api/v1/conversations'))).toEqual([]);
  });
});
