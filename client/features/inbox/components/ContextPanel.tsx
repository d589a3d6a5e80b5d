import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { inboxLinks } from '../api';
import type { Conversation } from '../model';
import { fullName, initials, storeTags, storeTeamMembers, type InboxCustomer } from '../related';
import { avatarColour } from '../rules';
import { CustomerEditDialog } from './CustomerEditDialog';

function money(amount: number): string {
  try {
    return new Intl.NumberFormat('en-KE', { style: 'currency', currency: 'KES', minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(amount);
  } catch {
    return `KES ${amount.toFixed(2)}`;
  }
}

type RecentOrder = { orderNumber?: string; status?: string; total?: number };

type Props = { conversation: Conversation; customer: InboxCustomer; onCustomerSaved: (customer: InboxCustomer) => void };

export function ContextPanel({ conversation, customer, onCustomerSaved }: Props) {
  const navigate = useNavigate();
  const { can } = usePermissions();
  const tags = useAppStore(useShallow((s) => storeTags(s)));
  const members = useAppStore(useShallow((s) => storeTeamMembers(s)));
  const showToast = useAppStore((s) => s.showToast);
  const [editing, setEditing] = useState(false);
  const [creating, setCreating] = useState(false);
  const name = fullName(customer);
  const assignee = members.find((m) => m.id === conversation.assignment.agentId)?.name ?? (conversation.assignment.agentId ? 'Assigned' : 'Unassigned');
  const customerTags = tags.filter((t) => customer.tagIds.includes(t.id));
  const recent = customer.recentOrders[0] as RecentOrder | undefined;

  const createTicket = async () => {
    setCreating(true);
    try {
      const ticket = await inboxLinks.createTicket({
        title: `Support: ${name}`,
        description: `Ticket from conversation ${conversation.id}`,
        customerId: customer.id,
        conversationId: conversation.id,
      });
      showToast('success', 'Ticket created');
      void navigate(`/app/tickets/${encodeURIComponent(ticket.id)}`);
    } catch {
      showToast('error', 'Ticket not created', 'Could not create the support ticket.');
    }
    setCreating(false);
  };

  return (
    <aside className="inbox-context" aria-label="Customer context">
      <div className="inbox-context-profile">
        <span className="inbox-avatar is-large" style={{ background: avatarColour(`${customer.firstName} ${customer.lastName}`) }} aria-hidden="true">
          {initials(customer)}
        </span>
        <h3 className="inbox-context-name">{name}</h3>
        <p className="inbox-context-contact">{customer.email ?? customer.phone}</p>
      </div>
      <div className="inbox-context-actions">
        <button type="button" className="btn btn-secondary btn-sm" aria-label={`Open ${name}'s profile`} onClick={() => void navigate(`/app/customers/${encodeURIComponent(customer.id)}`)}>
          Profile
        </button>
        {can('customers.edit') ? (
          <button type="button" className="btn btn-secondary btn-sm" aria-label={`Edit ${name}`} onClick={() => setEditing(true)}>
            Edit
          </button>
        ) : null}
        {can('inbox.create_ticket') ? (
          <button type="button" className="btn btn-secondary btn-sm" aria-label="Create a support ticket from this conversation" disabled={creating} onClick={() => void createTicket()}>
            Create ticket
          </button>
        ) : null}
      </div>
      <dl className="inbox-facts">
        <div>
          <dt>Status</dt>
          <dd>{customer.status}</dd>
        </div>
        <div>
          <dt>Orders</dt>
          <dd>
            {customer.orderCount}
            {customer.totalSpent > 0 ? `, ${money(customer.totalSpent)}` : ''}
          </dd>
        </div>
        <div>
          <dt>Open tickets</dt>
          <dd>{customer.openTicketCount}</dd>
        </div>
        <div>
          <dt>Assigned</dt>
          <dd>{assignee}</dd>
        </div>
      </dl>
      {customerTags.length > 0 ? (
        <ul className="inbox-tags" aria-label="Customer tags">
          {customerTags.map((t) => (
            <li key={t.id} className="inbox-tag" style={{ borderColor: t.color, color: t.color }}>
              {t.label}
            </li>
          ))}
        </ul>
      ) : null}
      <section className="inbox-context-section" aria-label="Recent order">
        <h4>Recent order</h4>
        {recent ? (
          <p>
            {recent.orderNumber} · {recent.status} · {money(recent.total ?? 0)}
          </p>
        ) : (
          <p>No orders yet.</p>
        )}
      </section>
      <section className="inbox-context-section" aria-label="Latest note">
        <h4>Latest note</h4>
        <p>{customer.notes[0]?.body ?? 'No notes saved.'}</p>
      </section>
      {editing ? (
        <CustomerEditDialog
          customer={customer}
          onClose={() => setEditing(false)}
          onSaved={(saved) => {
            setEditing(false);
            onCustomerSaved(saved);
          }}
        />
      ) : null}
    </aside>
  );
}
