import { useEffect, useMemo, useState } from 'react';
import { Link } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { PageSection } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { StatusBadge } from '../../../ui/StatusBadge';
import { EmptyState } from '../../../ui/states';
import { formatMoney } from '../money';
import { customerService } from '../api';
import { useCustomerConversations } from '../useCustomerConversations';
import { ordersOf, recentMessagesOf, ticketsOf, type RelatedOrder, type RelatedTicket } from '../related';

const path = (base: string, id: string) => `${base}/${encodeURIComponent(id)}`;

function Conversations({ customerId }: { customerId: string }) {
  const rows = useCustomerConversations(customerId);
  return (
    <PageSection heading="Conversations" actions={<Link className="btn-link" to="/app/inbox">View inbox</Link>}>
      {rows.length === 0 ? (
        <EmptyState compact title="No conversations" description="This customer has no conversation history." />
      ) : (
        <ul className="customer-related">
          {rows.map((c) => (
            <li key={c.id}>
              <Link className="customer-related-row" to={path('/app/inbox', c.id)}>
                <StatusBadge status={c.status} size="small" />
                <span className="customer-related-meta">{c.unreadCount > 0 ? `${c.unreadCount} unread` : 'read'}</span>
                <span className="customer-related-main">{c.lastMessagePreview}</span>
                <RelativeTime value={c.lastMessageAt} />
              </Link>
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

/** The server's orders of this customer, with any the store holds that the answer lacks. */
function useCustomerOrders(customerId: string): RelatedOrder[] {
  const stored = useAppStore(useShallow((s) => ordersOf(s, customerId)));
  const [answer, setAnswer] = useState<{ forId: string; rows: RelatedOrder[] }>();
  useEffect(() => {
    let live = true;
    customerService.listOrders(customerId).then(
      (rows) => live && setAnswer({ forId: customerId, rows }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [customerId]);
  const fetched = useMemo(() => (answer?.forId === customerId ? answer.rows : []), [answer, customerId]);
  return useMemo(() => {
    const byId = new Map(fetched.map((o) => [o.id, o]));
    for (const o of stored) byId.set(o.id, o);
    return [...byId.values()].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  }, [fetched, stored]);
}

function Orders({ customerId }: { customerId: string }) {
  const rows = useCustomerOrders(customerId);
  return (
    <PageSection heading="Orders" actions={<Link className="btn-link" to="/app/orders">View all orders</Link>}>
      {rows.length === 0 ? (
        <EmptyState compact title="No orders" description="This customer has not placed any orders." />
      ) : (
        <ul className="customer-related">
          {rows.map((o) => (
            <li key={o.id}>
              <Link className="customer-related-row" to={path('/app/orders', o.id)}>
                <span className="customer-related-main">{o.orderNumber}</span>
                <StatusBadge status={o.status} size="small" />
                <RelativeTime value={o.createdAt} />
                <span className="customer-related-amount">{formatMoney(o.total, o.currency)}</span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

/** The customer's tickets from the server, with any the store holds that the answer lacks. */
function useCustomerTickets(customerId: string): RelatedTicket[] {
  const stored = useAppStore(useShallow((s) => ticketsOf(s, customerId)));
  const canView = usePermissions().can('tickets.view');
  const [fetched, setFetched] = useState<RelatedTicket[]>([]);
  const [shownFor, setShownFor] = useState({ customerId, canView });
  if (shownFor.customerId !== customerId || shownFor.canView !== canView) {
    setShownFor({ customerId, canView });
    setFetched([]);
  }
  useEffect(() => {
    let live = true;
    if (canView) void customerService.listTickets(customerId).then((rows) => live && setFetched(rows), () => undefined);
    return () => {
      live = false;
    };
  }, [customerId, canView]);
  return useMemo(() => {
    const extra = stored.filter((t) => !fetched.some((f) => f.id === t.id));
    return [...fetched, ...extra].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  }, [fetched, stored]);
}

function Tickets({ customerId }: { customerId: string }) {
  const rows = useCustomerTickets(customerId);
  const canCreate = usePermissions().can('tickets.create');
  const actions = (
    <>
      {canCreate ? (
        <Link className="btn-link" to="/app/tickets" state={{ newTicketFor: customerId }}>
          New ticket
        </Link>
      ) : null}
      <Link className="btn-link" to="/app/tickets">
        View all tickets
      </Link>
    </>
  );
  return (
    <PageSection heading="Support tickets" actions={actions}>
      {rows.length === 0 ? (
        <EmptyState compact title="No tickets" description="This customer has no support tickets." />
      ) : (
        <ul className="customer-related">
          {rows.map((t) => (
            <li key={t.id}>
              <Link className="customer-related-row" to={path('/app/tickets', t.id)}>
                <span className="customer-related-main">{`${t.ticketNumber}: ${t.title}`}</span>
                <StatusBadge status={t.status} size="small" />
                <span className="customer-related-meta">{t.category}</span>
                <RelativeTime value={t.createdAt} />
              </Link>
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

function RecentMessages({ customerId }: { customerId: string }) {
  const rows = useAppStore(useShallow((s) => recentMessagesOf(s, customerId)));
  return (
    <PageSection heading="Recent messages">
      {rows.length === 0 ? (
        <p className="customer-muted">No messages yet.</p>
      ) : (
        <ul className="customer-messages">
          {rows.map((m) => (
            <li key={m.id} className={`customer-message is-${m.direction === 'incoming' ? 'incoming' : 'outgoing'}`}>
              <span className="customer-message-marker" aria-hidden="true" />
              <span className="customer-related-meta">{m.direction === 'incoming' ? 'Incoming' : m.direction === 'system' ? 'System' : 'Outgoing'}</span>
              <p className="customer-message-body">{m.body}</p>
              <RelativeTime value={m.createdAt} />
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

export function CustomerActivitySections({ customerId }: { customerId: string }) {
  return (
    <>
      <Conversations customerId={customerId} />
      <Orders customerId={customerId} />
      <Tickets customerId={customerId} />
      <RecentMessages customerId={customerId} />
    </>
  );
}
