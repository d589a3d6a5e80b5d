import { PanelRightClose, PanelRightOpen } from 'lucide-react';
import { useCallback, useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import type { Conversation, Flow } from '../model';
import { fullName, storeTeamMembers, type InboxCustomer } from '../related';
import { sortThread } from '../rules';
import { Composer } from './Composer';
import { Timeline } from './Timeline';

type Props = {
  conversation: Conversation;
  customer: InboxCustomer;
  draftsAvailable: boolean;
  flows: Flow[];
  contextCollapsed: boolean;
  onToggleContext: () => void;
};

export function ThreadPanel({ conversation, customer, draftsAvailable, flows, contextCollapsed, onToggleContext }: Props) {
  const { can } = usePermissions();
  const all = useAppStore((s) => s.messages);
  const members = useAppStore(useShallow((s) => storeTeamMembers(s)));
  const assign = useAppStore((s) => s.assignConversation);
  const setStatus = useAppStore((s) => s.setConversationStatus);
  const retry = useAppStore((s) => s.retryMessage);
  const hasOlder = useAppStore((s) => s.olderMessageCursors[conversation.id] !== undefined);
  const loadingOlder = useAppStore((s) => s.olderMessagesLoading === conversation.id);
  const loadOlder = useAppStore((s) => s.loadOlderMessages);
  const onLoadOlder = useCallback(() => void loadOlder(conversation.id), [loadOlder, conversation.id]);
  const onRetry = useCallback((id: string) => void retry(id), [retry]);
  const messages = useMemo(() => sortThread(all.filter((m) => m.conversationId === conversation.id)), [all, conversation.id]);
  const agentId = conversation.assignment.agentId;
  const assignee = members.find((m) => m.id === agentId)?.name ?? (agentId ? 'Assigned' : 'Unassigned');
  const canReply = can('inbox.reply');

  return (
    <section className="inbox-thread" aria-label="Conversation thread">
      <header className="inbox-thread-head">
        <div className="inbox-thread-who">
          <p className="inbox-thread-contact">{customer.phone || customer.email || 'No contact'}</p>
          <h2 className="inbox-thread-name">{fullName(customer)}</h2>
        </div>
        <div className="inbox-thread-controls">
          {can('inbox.assign') ? (
            <label className="inbox-control">
              <span>Agent</span>
              <select className="input" aria-label="Agent" value={agentId ?? ''} onChange={(e) => void assign(conversation.id, e.target.value || undefined)}>
                <option value="">Unassigned</option>
                {agentId && !members.some((m) => m.id === agentId) ? <option value={agentId}>Assigned</option> : null}
                {members.map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.name}
                  </option>
                ))}
              </select>
            </label>
          ) : (
            <span className="inbox-control">Agent: {assignee}</span>
          )}
          {can('inbox.resolve') ? (
            <label className="inbox-control">
              <span>Status</span>
              <select className="input" aria-label="Status" value={conversation.status} onChange={(e) => void setStatus(conversation.id, e.target.value)}>
                <option value="open">Open</option>
                <option value="pending">Pending</option>
                <option value="resolved">Resolved</option>
              </select>
            </label>
          ) : (
            <span className="inbox-control">Status: {conversation.status}</span>
          )}
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            aria-label={contextCollapsed ? 'Show customer context' : 'Hide customer context'}
            aria-pressed={!contextCollapsed}
            onClick={onToggleContext}
          >
            {contextCollapsed ? <PanelRightOpen size={16} aria-hidden="true" /> : <PanelRightClose size={16} aria-hidden="true" />}
          </button>
        </div>
      </header>
      <Timeline
        conversationId={conversation.id}
        messages={messages}
        canReply={canReply}
        onRetry={onRetry}
        hasOlder={hasOlder}
        loadingOlder={loadingOlder}
        onLoadOlder={onLoadOlder}
      />
      {canReply ? (
        <Composer conversation={conversation} draftsAvailable={draftsAvailable} flows={flows} />
      ) : (
        <p className="inbox-notice" role="status">
          You do not have permission to reply to conversations.
        </p>
      )}
    </section>
  );
}
