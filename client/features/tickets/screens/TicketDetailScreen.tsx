import { ArrowLeft, CheckCircle2, RotateCcw, SearchX, UserCheck, XCircle } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link, useParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { StatusBadge } from '../../../ui/StatusBadge';
import { EmptyState, PermissionState } from '../../../ui/states';
import { ticketService, type CustomerOption } from '../api';
import { TicketSidePanel } from '../components/TicketSidePanel';
import {
  ActivitySection,
  ConversationSection,
  CustomerSection,
  NotesSection,
  OrderSection,
  OverviewSection,
  SlaSection,
} from '../components/TicketSections';
import { TicketStatusBadge } from '../components/TicketBits';
import '../components/tickets.css';
import { detailStatusTone, isDone, isOverdue, priorityTone, type Ticket } from '../model';

function NotFound() {
  return (
    <PageLayout variant="detail">
      <EmptyState
        icon={SearchX}
        title="Ticket not found"
        description="This ticket does not exist or is not available to your organization."
        action={
          <Link className="btn btn-secondary" to="/app/tickets">
            Back to tickets
          </Link>
        }
      />
    </PageLayout>
  );
}

/** The signed-in user's membership in this workspace, found in the team list by e-mail. */
function useMyMembershipId(): string | undefined {
  const email = useAppStore((s) => s.session?.user.email.toLowerCase());
  return useAppStore((s) => s.ticketAgents.find((m) => email !== undefined && m.email.toLowerCase() === email)?.id);
}

function HeaderActions({ ticket }: { ticket: Ticket }) {
  const permissions = usePermissions();
  const signedIn = useAppStore((s) => s.session !== undefined);
  const me = useMyMembershipId();
  const s = useAppStore(useShallow((st) => ({ assign: st.assignTicket, resolve: st.resolveTicket, close: st.closeTicket, reopen: st.reopenTicket })));
  const done = isDone(ticket.status);
  return (
    <>
      {permissions.can('tickets.assign') && signedIn ? (
        <button
          type="button"
          className="btn btn-secondary"
          disabled={me === undefined || ticket.assignedAgentId === me}
          onClick={() => me && void s.assign(ticket.id, me)}
        >
          <UserCheck size={15} aria-hidden="true" />
          Assign to me
        </button>
      ) : null}
      {permissions.can('tickets.resolve') && !done ? (
        <button type="button" className="btn btn-primary" onClick={() => void s.resolve(ticket.id)}>
          <CheckCircle2 size={15} aria-hidden="true" />
          Resolve
        </button>
      ) : null}
      {permissions.can('tickets.close') && ticket.status === 'resolved' ? (
        <button type="button" className="btn btn-danger" onClick={() => void s.close(ticket.id)}>
          <XCircle size={15} aria-hidden="true" />
          Close
        </button>
      ) : null}
      {permissions.can('tickets.reopen') && done ? (
        <button type="button" className="btn btn-secondary" onClick={() => void s.reopen(ticket.id)}>
          <RotateCcw size={15} aria-hidden="true" />
          Reopen
        </button>
      ) : null}
    </>
  );
}

function useLinkedCustomer(customerId: string | undefined, allowed: boolean): CustomerOption | undefined {
  const [answer, setAnswer] = useState<{ forId: string; customer: CustomerOption | undefined }>();
  useEffect(() => {
    let live = true;
    if (customerId && allowed)
      void ticketService.getCustomerOption(customerId, false).then((customer) => live && setAnswer({ forId: customerId, customer }));
    return () => {
      live = false;
    };
  }, [customerId, allowed]);
  return customerId && allowed && answer?.forId === customerId ? answer.customer : undefined;
}

/** `/app/tickets/:ticketId` */
export function TicketDetailScreen() {
  const { ticketId = '' } = useParams();
  const permissions = usePermissions();
  const canView = permissions.can('tickets.view');
  const ticket = useAppStore((s) => s.tickets.find((t) => t.id === ticketId));
  const selectTicket = useAppStore((s) => s.selectTicket);
  const loadAgents = useAppStore((s) => s.loadTicketAgents);
  const loadTickets = useAppStore((s) => s.loadTickets);
  const [lookup, setLookup] = useState<'pending' | 'found' | 'missing'>('pending');
  const [lookedUp, setLookedUp] = useState({ ticketId, canView });
  if (lookedUp.ticketId !== ticketId || lookedUp.canView !== canView) {
    setLookedUp({ ticketId, canView });
    if (canView) setLookup('pending');
  }
  const customer = useLinkedCustomer(ticket?.customerId, canView && permissions.can('customers.view'));

  useEffect(() => {
    if (!canView) return;
    let live = true;
    void selectTicket(ticketId).then((found) => live && setLookup(found ? 'found' : 'missing'));
    return () => {
      live = false;
    };
  }, [ticketId, canView, selectTicket]);
  useEffect(() => {
    if (!canView) return;
    // The team is read on every visit: "Assign to me" looks the user up in it.
    void loadAgents();
    if (useAppStore.getState().tickets.length === 0) void loadTickets();
  }, [canView, loadAgents, loadTickets]);

  if (!canView) {
    return (
      <PageLayout variant="detail">
        <PermissionState permission="tickets.view" />
      </PageLayout>
    );
  }
  if (!ticket) {
    if (lookup === 'pending') return <div className="screen-loading" aria-busy="true" aria-label="Loading ticket" />;
    return <NotFound />;
  }

  const overdue = isOverdue(ticket);
  return (
    <PageLayout variant="detail">
      <Link className="ticket-back" to="/app/tickets">
        <ArrowLeft size={14} aria-hidden="true" />
        Tickets
      </Link>
      <PageHeader title={ticket.ticketNumber} description={ticket.title} actions={<HeaderActions ticket={ticket} />} />
      <div className="ticket-badges">
        <TicketStatusBadge status={ticket.status} tone={detailStatusTone(ticket.status)} />
        <StatusBadge status={priorityTone(ticket.priority)} label={`${ticket.priority} priority`} />
        {overdue ? (
          <span className="ticket-overdue-pill" role="img" aria-label="This ticket is past its due date">
            Overdue
          </span>
        ) : null}
      </div>
      <div className="ticket-detail-grid">
        <TicketSidePanel ticket={ticket} customerName={customer?.name} />
        <div className="ticket-detail-main">
          <OverviewSection ticket={ticket} />
          <CustomerSection ticket={ticket} customer={customer} />
          <ConversationSection ticket={ticket} />
          <OrderSection ticket={ticket} />
          <NotesSection ticket={ticket} />
          <SlaSection />
          <ActivitySection ticket={ticket} />
        </div>
      </div>
    </PageLayout>
  );
}
