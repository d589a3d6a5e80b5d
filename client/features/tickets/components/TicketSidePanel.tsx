import { Link } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { RelativeTime } from '../../../ui/RelativeTime';
import { StatusBadge } from '../../../ui/StatusBadge';
import { absoluteText, parseTime } from '../../../ui/relativeTime';
import { capitalised, detailStatusTone, isOverdue, nextStatuses, spaced, PRIORITY_LABELS, TICKET_PRIORITIES, type Ticket } from '../model';
import { AgentName, TicketStatusBadge } from './TicketBits';

function Fact({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="ticket-fact">
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function Controls({ ticket }: { ticket: Ticket }) {
  const permissions = usePermissions();
  const agents = useAppStore((s) => s.ticketAgents);
  const changeStatus = useAppStore((s) => s.changeTicketStatus);
  const changePriority = useAppStore((s) => s.changeTicketPriority);
  const assign = useAppStore((s) => s.assignTicket);
  const next = nextStatuses(ticket.status);
  return (
    <div className="ticket-controls">
      {permissions.can('tickets.edit') ? (
        <>
          <label className="ticket-control">
            <span className="ticket-label">Status transition</span>
            <select className="input" value="" onChange={(e) => e.target.value && void changeStatus(ticket.id, e.target.value)}>
              <option value="">Choose next status</option>
              {next.map((s) => (
                <option key={s} value={s}>
                  {spaced(s)}
                </option>
              ))}
            </select>
          </label>
          <label className="ticket-control">
            <span className="ticket-label">Priority</span>
            <select className="input" value={ticket.priority} onChange={(e) => void changePriority(ticket.id, e.target.value)}>
              {TICKET_PRIORITIES.map((p) => (
                <option key={p} value={p}>
                  {PRIORITY_LABELS[p]}
                </option>
              ))}
            </select>
          </label>
        </>
      ) : null}
      {permissions.can('tickets.assign') ? (
        <label className="ticket-control">
          <span className="ticket-label">Assigned agent</span>
          <select className="input" value={ticket.assignedAgentId ?? ''} onChange={(e) => void assign(ticket.id, e.target.value)}>
            <option value="">Unassigned</option>
            {ticket.assignedAgentId && !agents.some((m) => m.id === ticket.assignedAgentId) ? (
              <option value={ticket.assignedAgentId}>Unknown agent</option>
            ) : null}
            {agents.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
        </label>
      ) : null}
    </div>
  );
}

export function TicketSidePanel({ ticket, customerName }: { ticket: Ticket; customerName: string | undefined }) {
  const agents = useAppStore((s) => s.ticketAgents);
  const overdue = isOverdue(ticket);
  const resolved = parseTime(ticket.resolvedAt);
  return (
    <aside className="ticket-panel" aria-labelledby="ticket-details-heading">
      <h3 id="ticket-details-heading" className="ticket-panel-heading">
        Ticket details
      </h3>
      <dl className="ticket-facts">
        <Fact label="Status">
          <TicketStatusBadge status={ticket.status} tone={detailStatusTone(ticket.status)} size="small" />
        </Fact>
        <Fact label="Priority">{capitalised(ticket.priority)}</Fact>
        {overdue ? (
          <Fact label="SLA">
            <StatusBadge status="overdue" label="Overdue" size="small" />
          </Fact>
        ) : null}
        <Fact label="Assignee">
          <AgentName id={ticket.assignedAgentId} members={agents} none="Unassigned" />
        </Fact>
        <Fact label="Customer">
          {ticket.customerId && (customerName || ticket.customerName) ? (
            <Link to={`/app/customers/${encodeURIComponent(ticket.customerId)}`}>{customerName || ticket.customerName}</Link>
          ) : (
            'Unavailable'
          )}
        </Fact>
        <Fact label="Category">{capitalised(ticket.category)}</Fact>
        <Fact label="Source">{capitalised(ticket.source)}</Fact>
        {ticket.dueAt ? (
          <Fact label="Due">
            <span className={overdue ? 'ticket-overdue-text' : undefined}>
              <RelativeTime value={ticket.dueAt} />
            </span>
          </Fact>
        ) : null}
        <Fact label="Created">
          <RelativeTime value={ticket.createdAt} />
        </Fact>
        <Fact label="Updated">
          <RelativeTime value={ticket.updatedAt} />
        </Fact>
        {resolved ? <Fact label="Resolved">{absoluteText(resolved)}</Fact> : null}
      </dl>
      <Controls ticket={ticket} />
    </aside>
  );
}
