import { CheckCircle2, Circle, MessageSquare, RotateCcw, UserPlus, XCircle, ArrowRightLeft, type LucideIcon } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { PageSection } from '../../../ui/PageLayout';
import { StatusBadge } from '../../../ui/StatusBadge';
import { EmptyState } from '../../../ui/states';
import { absoluteText, parseTime } from '../../../ui/relativeTime';
import type { CustomerOption } from '../api';
import { capitalised, eventIcon, newestFirst, type EventIcon, type Ticket } from '../model';
import { Initial } from './TicketBits';

const ICONS: Record<EventIcon, LucideIcon> = {
  success: CheckCircle2,
  warning: RotateCcw,
  accent: UserPlus,
  info: MessageSquare,
  error: XCircle,
  neutral: ArrowRightLeft,
  muted: Circle,
};

const when = (iso: string) => {
  const date = parseTime(iso);
  return date ? absoluteText(date) : 'N/A';
};

type Loose = Record<string, unknown>;
type StoredConversation = { id: string; status?: string; unreadCount?: number };
type StoredOrder = { id: string; orderNumber?: string; status?: string; total?: number; currency?: string };

/** Another domain's record, by store key; this feature does not depend on those modules. */
function useStored<T extends { id: string }>(key: 'conversations' | 'orders', id: string | undefined): T | undefined {
  return useAppStore((s) => {
    const list = (s as unknown as Loose)[key];
    return id && Array.isArray(list) ? (list as T[]).find((r) => r.id === id) : undefined;
  });
}

function formatTotal(amount: number | undefined, currency = 'KES'): string {
  if (amount === undefined || !Number.isFinite(amount)) return 'N/A';
  try {
    return new Intl.NumberFormat('en-KE', { style: 'currency', currency, minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(amount);
  } catch {
    return `${currency} ${amount.toFixed(2)}`;
  }
}

export function OverviewSection({ ticket }: { ticket: Ticket }) {
  return (
    <PageSection heading="Overview">
      {ticket.description ? <p className="ticket-description">{ticket.description}</p> : <p className="ticket-muted">No description provided.</p>}
    </PageSection>
  );
}

export function CustomerSection({ ticket, customer }: { ticket: Ticket; customer: CustomerOption | undefined }) {
  const navigate = useNavigate();
  const name = customer?.name || ticket.customerName;
  return (
    <PageSection heading="Customer" subheading="Bounded customer context for this ticket.">
      {ticket.customerId && name ? (
        <div className="ticket-context">
          <Initial name={name} />
          <div className="ticket-context-text">
            <span className="ticket-context-name">{name}</span>
            <span className="ticket-muted">{[customer?.phone, customer?.email].filter((p) => p).join(' · ')}</span>
          </div>
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => navigate(`/app/customers/${encodeURIComponent(ticket.customerId)}`)}>
            Open customer
          </button>
        </div>
      ) : (
        <EmptyState compact title="Customer unavailable" description="The linked customer summary could not be loaded." />
      )}
    </PageSection>
  );
}

export function ConversationSection({ ticket }: { ticket: Ticket }) {
  const navigate = useNavigate();
  const conversation = useStored<StoredConversation>('conversations', ticket.conversationId);
  return (
    <PageSection heading="Conversation">
      {ticket.conversationId ? (
        <div className="ticket-context">
          {conversation ? (
            <dl className="ticket-inline-facts">
              <div>
                <dt>Status</dt>
                <dd>
                  <StatusBadge status={conversation.status ?? 'neutral'} size="small" />
                </dd>
              </div>
              <div>
                <dt>Unread</dt>
                <dd>{conversation.unreadCount ?? 0}</dd>
              </div>
            </dl>
          ) : null}
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => navigate(`/app/inbox/${encodeURIComponent(ticket.conversationId ?? '')}`)}>
            Open conversation
          </button>
        </div>
      ) : (
        <EmptyState compact title="No linked conversation" description="This ticket is not linked to a conversation." />
      )}
    </PageSection>
  );
}

export function OrderSection({ ticket }: { ticket: Ticket }) {
  const navigate = useNavigate();
  const order = useStored<StoredOrder>('orders', ticket.orderId);
  return (
    <PageSection heading="Related order">
      {ticket.orderId ? (
        <div className="ticket-context">
          {order ? (
            <dl className="ticket-inline-facts">
              <div>
                <dt>Order</dt>
                <dd>{order.orderNumber}</dd>
              </div>
              <div>
                <dt>Status</dt>
                <dd>
                  <StatusBadge status={order.status ?? 'neutral'} size="small" />
                </dd>
              </div>
              <div>
                <dt>Total</dt>
                <dd>{formatTotal(order.total, order.currency)}</dd>
              </div>
            </dl>
          ) : null}
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => navigate(`/app/orders/${encodeURIComponent(ticket.orderId ?? '')}`)}>
            Open order
          </button>
        </div>
      ) : (
        <EmptyState compact title="No linked order" description="This ticket is not linked to an order." />
      )}
    </PageSection>
  );
}

export function NotesSection({ ticket }: { ticket: Ticket }) {
  const permissions = usePermissions();
  const addNote = useAppStore((s) => s.addTicketNote);
  const [draft, setDraft] = useState('');
  const [sending, setSending] = useState(false);
  const submit = async () => {
    setSending(true);
    await addNote(ticket.id, draft.trim());
    setSending(false);
    setDraft('');
  };
  const notes = newestFirst(ticket.internalNotes);
  return (
    <PageSection heading="Internal notes">
      {permissions.can('tickets.edit') ? (
        <div className="ticket-note-form">
          <label className="sr-only" htmlFor="ticket-note">
            Internal ticket note
          </label>
          <textarea
            id="ticket-note"
            className="input"
            rows={3}
            value={draft}
            placeholder="Add an internal note visible to agents only..."
            onChange={(e) => setDraft(e.target.value)}
          />
          <button type="button" className="btn btn-primary btn-sm" disabled={draft.trim() === '' || sending} onClick={() => void submit()}>
            Add note
          </button>
        </div>
      ) : null}
      {notes.length === 0 ? (
        <EmptyState compact title="No internal notes" description="No agent notes have been recorded for this ticket." />
      ) : (
        <ul className="ticket-notes">
          {notes.map((n) => (
            <li key={n.id} className="ticket-note">
              <div className="ticket-note-head">
                <Initial name={n.authorName ?? 'Agent'} />
                <span className="ticket-note-author">{n.authorName ?? 'Agent'}</span>
                <span aria-hidden="true">·</span>
                <span className="ticket-muted">{when(n.createdAt)}</span>
              </div>
              <p className="ticket-note-body">{n.body}</p>
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

export function SlaSection() {
  return (
    <PageSection heading="SLA">
      <EmptyState compact title="SLA tracking is not configured" description="Response and resolution targets will appear here after an SLA policy exists." />
    </PageSection>
  );
}

export function ActivitySection({ ticket }: { ticket: Ticket }) {
  const events = newestFirst(ticket.timeline);
  return (
    <PageSection heading="Activity" subheading="Timeline entries come from persisted ticket events.">
      {events.length === 0 ? (
        <EmptyState compact title="No activity recorded" description="No timeline events are available for this ticket." />
      ) : (
        <ol className="ticket-timeline">
          {events.map((e) => {
            const tone = eventIcon(e.event);
            const Icon = ICONS[tone];
            return (
              <li key={e.id} className="ticket-event">
                <span className={`ticket-event-icon is-${tone}`} aria-hidden="true">
                  <Icon size={14} />
                </span>
                <div className="ticket-event-text">
                  <span className="ticket-event-name">{capitalised(e.event)}</span>
                  {e.detail ? <span className="ticket-muted">{e.detail}</span> : null}
                </div>
                <span className="ticket-muted ticket-event-time">{when(e.createdAt)}</span>
              </li>
            );
          })}
        </ol>
      )}
    </PageSection>
  );
}
