import { useEffect, useState } from 'react';
import { Link } from 'react-router';
import { MessageSquare, Ticket } from 'lucide-react';
import { PageSection } from '../../../ui/PageLayout';
import { EmptyState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { teamService, type TeamService } from './api';
import type { AssignedConversation, AssignedTicket } from './model';

type Work<T> = { state: 'loading' } | { state: 'error' } | { state: 'success'; items: T[] };
type Load<T> = { memberId: string; work: Work<T> };

/** One list of the member's work, fetched from the server whenever the member changes. */
function useAssigned<T>(memberId: string, allowed: boolean, fetch: (id: string) => Promise<T[]>): Work<T> {
  const [load, setLoad] = useState<Load<T> | undefined>();
  useEffect(() => {
    if (!allowed) return;
    let live = true;
    fetch(memberId).then(
      (items) => live && setLoad({ memberId, work: { state: 'success', items } }),
      () => live && setLoad({ memberId, work: { state: 'error' } }),
    );
    return () => {
      live = false;
    };
  }, [memberId, allowed, fetch]);
  return load?.memberId === memberId ? load.work : { state: 'loading' };
}

function Listing<T extends { id: string }>({ work, allowed, row, empty, failed }: { work: Work<T>; allowed: boolean; row(item: T): React.ReactNode; empty: React.ReactNode; failed: string }) {
  if (!allowed) return <p className="settings-hint">You don't have access to this list.</p>;
  if (work.state === 'loading') return <p className="settings-hint" aria-busy="true">Loading…</p>;
  if (work.state === 'error') return <p className="settings-hint" role="alert">{failed}</p>;
  if (work.items.length === 0) return <>{empty}</>;
  return <ul className="admin-assigned">{work.items.map((item) => <li key={item.id}>{row(item)}</li>)}</ul>;
}

export function AssignedWork({ memberId, can, service = teamService }: { memberId: string; can: (k: string) => boolean; service?: TeamService }) {
  const tickets = useAssigned<AssignedTicket>(memberId, can('tickets.view'), service.assignedTickets);
  const conversations = useAssigned<AssignedConversation>(memberId, can('inbox.view'), service.assignedConversations);
  return (
    <>
      <PageSection heading="Assigned tickets">
        <Listing
          work={tickets}
          allowed={can('tickets.view')}
          failed="Assigned tickets could not be loaded."
          empty={<EmptyState compact icon={Ticket} title="No assigned tickets" description="No tickets are currently assigned to this member." />}
          row={(t) => (
            <Link to={`/app/tickets/${encodeURIComponent(t.id)}`} className="admin-assigned-row">
              <span>{t.ticketNumber}: {t.title}</span>
              <StatusBadge status={t.status} label={t.status} size="small" />
            </Link>
          )}
        />
      </PageSection>
      <PageSection heading="Assigned conversations">
        <Listing
          work={conversations}
          allowed={can('inbox.view')}
          failed="Assigned conversations could not be loaded."
          empty={<EmptyState compact icon={MessageSquare} title="No assigned conversations" description="No conversations are currently assigned to this member." />}
          row={(c) => (
            <Link to={`/app/inbox/${encodeURIComponent(c.id)}`} className="admin-assigned-row">
              <span>{c.preview}</span>
              <small>{c.unreadCount} unread</small>
              <StatusBadge status={c.status} label={c.status} size="small" />
            </Link>
          )}
        />
      </PageSection>
    </>
  );
}
