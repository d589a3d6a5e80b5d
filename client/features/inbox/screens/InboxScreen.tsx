import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ErrorState, EmptyState, PermissionState } from '../../../ui/states';
import { ConversationList } from '../components/ConversationList';
import { ContextPanel } from '../components/ContextPanel';
import { PanelSeparator } from '../components/PanelSeparator';
import { ThreadPanel } from '../components/ThreadPanel';
import { registerConversationSlice } from '../register';
import { CONTEXT_PANEL, LIST_PANEL } from '../rules';
import { usePanelWidth } from '../usePanelWidth';
import { useInboxEntry, useOpenCustomer, usePublishedFlows } from './inboxHooks';
import '../inbox.css';

registerConversationSlice();

export function InboxScreen() {
  const { can } = usePermissions();
  if (!can('inbox.view')) {
    return (
      <div className="inbox-split">
        <PermissionState permission="inbox.view" />
      </div>
    );
  }
  return <Inbox />;
}

function Inbox() {
  const { conversationId: pathId } = useParams();
  const navigate = useNavigate();
  const state = useAppStore((s) => s.conversationState);
  const conversations = useAppStore((s) => s.conversations);
  const selected = useAppStore((s) => s.selectedConversationId);
  const load = useAppStore((s) => s.loadConversations);
  const list = usePanelWidth(LIST_PANEL);
  const context = usePanelWidth(CONTEXT_PANEL);
  const [collapsed, setCollapsed] = useState(false);
  const draftsAvailable = useInboxEntry(pathId);

  const linked = useAppStore((s) => s.linkedConversation);
  const openId = pathId ?? selected;
  const conversation = conversations.find((c) => c.id === openId) ?? (linked?.id === openId ? linked : undefined);
  const { customer, replace } = useOpenCustomer(conversation?.customerId);
  const flows = usePublishedFlows(conversation?.whatsappConnectionId);

  // The address names the open conversation: fill it in, and keep it in step when a reload
  // answers without the conversation it named.
  // Read from the store as it stands now: the entry effect above may just have started a load.
  useEffect(() => {
    const now = useAppStore.getState();
    const current = now.selectedConversationId;
    if (now.conversationState !== 'success' || current === undefined || current === pathId) return;
    const named = pathId !== undefined && (now.conversations.some((c) => c.id === pathId) || now.linkedConversation?.id === pathId);
    if (!named) void navigate(`/app/inbox/${encodeURIComponent(current)}`, { replace: true });
  }, [state, pathId, selected, conversations, linked, navigate]);

  if (state === 'error') {
    return (
      <div className="inbox-split">
        <ErrorState
          title="Inbox unavailable"
          description="Quorvia could not load conversations. Check your connection and try again."
          action={
            <button type="button" className="btn btn-primary" onClick={() => void load()}>
              Retry
            </button>
          }
        />
      </div>
    );
  }

  const showContext = !collapsed && conversation !== undefined && customer !== undefined;
  let thread;
  if (conversation && customer) {
    thread = (
      <ThreadPanel
        key={conversation.id}
        conversation={conversation}
        customer={customer}
        draftsAvailable={draftsAvailable}
        flows={flows}
        contextCollapsed={collapsed}
        onToggleContext={() => setCollapsed((c) => !c)}
      />
    );
  } else if (state === 'loading' || (conversation && !customer)) {
    thread = <div className="inbox-thread inbox-thread-placeholder" aria-busy="true" />;
  } else if (conversations.length > 0) {
    thread = (
      <div className="inbox-thread inbox-thread-prompt" role="status" aria-label="Select a conversation">
        Select a conversation to open the thread.
      </div>
    );
  } else {
    thread = (
      <div className="inbox-thread">
        <EmptyState title="No conversations" description="Connect a messaging channel to receive and manage customer conversations." />
      </div>
    );
  }

  return (
    <div
      className={`inbox-split${showContext ? '' : ' no-context'}`}
      style={{ '--inbox-list-width': `${list.width}px`, '--inbox-context-width': `${context.width}px` } as React.CSSProperties}
    >
      <ConversationList openId={openId} />
      <PanelSeparator panel={LIST_PANEL} width={list.width} grows="right" onShow={list.show} onCommit={list.commit} />
      {thread}
      {showContext ? (
        <>
          <div className="inbox-context-separator">
            <PanelSeparator panel={CONTEXT_PANEL} width={context.width} grows="left" onShow={context.show} onCommit={context.commit} />
          </div>
          <ContextPanel key={customer.id} conversation={conversation} customer={customer} onCustomerSaved={replace} />
        </>
      ) : null}
    </div>
  );
}
