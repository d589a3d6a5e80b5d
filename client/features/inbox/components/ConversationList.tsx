import { useVirtualizer } from '@tanstack/react-virtual';
import { RefreshCw } from 'lucide-react';
import { useRef } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../../../core/store/appStore';
import { RelativeTime } from '../../../ui/RelativeTime';
import { SearchField } from '../../../ui/SearchField';
import { EmptyState } from '../../../ui/states';
import { FILTER_BUTTONS, type Conversation } from '../model';
import { fullName, initials, lookupCustomers, storeTeamMembers, type InboxCustomer } from '../related';
import { avatarColour, channelCopy } from '../rules';

const ROW_HEIGHT = 84;

export function avatarText(conversation: Conversation, customer: InboxCustomer | undefined): string {
  return customer ? `${customer.firstName} ${customer.lastName}` : conversation.id;
}

function ChannelBadge({ channel }: { channel: string }) {
  const copy = channelCopy(channel);
  if (!copy.badge) return null;
  return (
    <span className={`inbox-channel inbox-channel-${channel}`} title={copy.badge}>
      {copy.badgeShort ? <abbr title={copy.badge}>{copy.badgeShort}</abbr> : copy.badge}
    </span>
  );
}

type RowProps = { conversation: Conversation; customer: InboxCustomer | undefined; agentName: string; current: boolean; onOpen: () => void };

function ConversationRow({ conversation: c, customer, agentName, current, onOpen }: RowProps) {
  const name = customer ? fullName(customer) : c.customerName || 'Unknown customer';
  const label = `${name}, ${c.status}${c.unreadCount > 0 ? `, ${c.unreadCount} unread` : ''}`;
  return (
    <button type="button" className={`inbox-row${current ? ' is-current' : ''}`} aria-label={label} aria-current={current ? 'true' : undefined} onClick={onOpen}>
      <span className="inbox-avatar" style={{ background: avatarColour(avatarText(c, customer)) }} aria-hidden="true">
        {customer ? initials(customer) : c.customerName ? initials({ firstName: c.customerName, lastName: '' }) : '?'}
      </span>
      <span className="inbox-row-main">
        <span className="inbox-row-name">{name}</span>
        <span className="inbox-row-preview">{c.lastMessagePreview}</span>
        <span className="inbox-row-meta">
          <span className="inbox-row-agent">{agentName}</span>
          <ChannelBadge channel={c.channel} />
        </span>
      </span>
      <span className="inbox-row-side">
        <RelativeTime value={c.lastMessageAt} />
        <span className="inbox-row-flags">
          {c.unreadCount > 0 ? (
            <span className="inbox-unread" aria-label={`${c.unreadCount} unread`}>
              {c.unreadCount}
            </span>
          ) : null}
          <span className={`inbox-status-dot status-${c.status}`} role="img" aria-label={c.status} />
        </span>
      </span>
    </button>
  );
}

export function ConversationList({ openId }: { openId: string | undefined }) {
  const navigate = useNavigate();
  const { rows, state, filters } = useAppStore(
    useShallow((s) => ({ rows: s.visibleConversations, state: s.conversationState, filters: s.conversationFilters })),
  );
  const customers = useAppStore(useShallow((s) => lookupCustomers(s)));
  const members = useAppStore(useShallow((s) => storeTeamMembers(s)));
  const load = useAppStore((s) => s.loadConversations);
  const setSearch = useAppStore((s) => s.setConversationSearch);
  const setFilter = useAppStore((s) => s.setConversationFilter);
  const scroller = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualiser is read afresh on every render
  const virtual = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: 8, initialRect: { width: 320, height: 800 } });
  const agentName = (c: Conversation) => members.find((m) => m.id === c.assignment.agentId)?.name ?? (c.assignment.agentId ? 'Assigned' : 'Unassigned');

  let body;
  if (state === 'loading' && rows.length === 0) {
    body = (
      <div className="inbox-placeholders" aria-busy="true">
        {[0, 1, 2].map((i) => (
          <div key={i} className="inbox-placeholder-card" />
        ))}
      </div>
    );
  } else if (rows.length === 0 && (filters.search !== '' || filters.filter !== 'all')) {
    body = <EmptyState compact title="No conversations match" description="Try clearing the search or changing the filter." />;
  } else if (rows.length === 0) {
    body = <EmptyState compact title="No conversations yet" description="Incoming customer conversations will appear here after a messaging channel is configured." />;
  } else {
    body = (
      <div className="inbox-list-scroll" ref={scroller}>
        <ul className="inbox-list" aria-label="Conversations" style={{ height: virtual.getTotalSize() }}>
          {virtual.getVirtualItems().map((item) => {
            const c = rows[item.index];
            if (!c) return null;
            return (
              <li key={c.id} className="inbox-list-item" style={{ transform: `translateY(${item.start}px)` }} data-index={item.index}>
                <ConversationRow
                  conversation={c}
                  customer={customers.get(c.customerId)}
                  agentName={agentName(c)}
                  current={c.id === openId}
                  onOpen={() => void navigate(`/app/inbox/${encodeURIComponent(c.id)}`)}
                />
              </li>
            );
          })}
        </ul>
      </div>
    );
  }

  return (
    <section className="inbox-list-panel" aria-label="Conversation list">
      <header className="inbox-list-head">
        <div>
          <h2 className="inbox-title">Inbox</h2>
          <p className="inbox-subtitle">Shared customer conversations</p>
        </div>
        <button type="button" className="btn btn-ghost btn-icon" aria-label="Refresh conversations" title="Refresh conversations" onClick={() => void load()}>
          <RefreshCw size={16} aria-hidden="true" />
        </button>
      </header>
      <SearchField value={filters.search} onChange={(text) => void setSearch(text)} placeholder="Search conversations" aria-label="Search conversations" />
      <div className="inbox-filters" role="group" aria-label="Conversation filters">
        {FILTER_BUTTONS.map(([label, value]) => (
          <button key={value} type="button" className="inbox-filter" aria-pressed={filters.filter === value} onClick={() => void setFilter(value)}>
            {label}
          </button>
        ))}
      </div>
      {body}
    </section>
  );
}
