import { useVirtualizer } from '@tanstack/react-virtual';
import { RotateCcw } from 'lucide-react';
import { memo, useEffect, useRef } from 'react';
import { RelativeTime } from '../../../ui/RelativeTime';
import type { Message } from '../model';
import { failureCategory, messageKindLabel, messageStatusLabel } from '../rules';
import { useRowSizes } from './rowSizes';

const BUBBLE_NAMES: Record<Message['direction'], string> = {
  incoming: 'Inbound message',
  outgoing: 'Outbound message',
  system: 'Internal note message',
};

function FlowFields({ payload }: { payload: Record<string, unknown> | undefined }) {
  const fields = payload?.response_json;
  if (typeof fields !== 'object' || fields === null) return null;
  const entries = Object.entries(fields as Record<string, unknown>).filter(([name]) => name !== 'flow_token');
  return (
    <dl className="inbox-flow-fields">
      {entries.map(([name, value]) => (
        <div key={name}>
          <dt>{name}</dt>
          <dd>{typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value)}</dd>
        </div>
      ))}
    </dl>
  );
}

// Memoised: the timeline re-renders as rows enter and leave the view; the rows that stay need none.
const Bubble = memo(function Bubble({ message: m, canReply, onRetry }: { message: Message; canReply: boolean; onRetry: (id: string) => void }) {
  const kind = messageKindLabel(m);
  const status = messageStatusLabel(m);
  return (
    <article className={`inbox-bubble is-${m.direction}`} aria-label={BUBBLE_NAMES[m.direction]}>
      {m.direction === 'system' ? <h4 className="inbox-bubble-kind">Internal note</h4> : kind ? <p className="inbox-bubble-kind">{kind}</p> : null}
      {m.attachmentName ? <p className="inbox-bubble-file">{m.attachmentName}</p> : null}
      {m.body ? <p className="inbox-bubble-body">{m.body}</p> : null}
      {m.interactiveType === 'nfm_reply' ? (
        <FlowFields payload={m.interactivePayload} />
      ) : m.interactiveReplyId ? (
        <p className="inbox-bubble-meta">Reply ID: {m.interactiveReplyId}</p>
      ) : null}
      <footer className="inbox-bubble-foot">
        <RelativeTime value={m.createdAt} />
        <span aria-label={`Status: ${status}`}>{status}</span>
        {m.status === 'failed' && canReply ? (
          <button type="button" className="btn btn-sm btn-secondary" aria-label="Retry sending this message" onClick={() => onRetry(m.id)}>
            <RotateCcw size={13} aria-hidden="true" /> Retry
          </button>
        ) : null}
      </footer>
      {m.status === 'failed' && m.failedReason ? (
        <p className="inbox-bubble-failure" role="alert">
          {failureCategory(m.failedReason)}
        </p>
      ) : null}
    </article>
  );
});

type Props = {
  conversationId: string;
  messages: Message[];
  canReply: boolean;
  onRetry: (id: string) => void;
  /** Earlier messages exist on the server; they are fetched when the reader nears the top. */
  hasOlder: boolean;
  loadingOlder: boolean;
  onLoadOlder: () => void;
};

/** Distance from the top, in pixels, at which the next earlier page is asked for. */
const OLDER_AHEAD = 800;

/** The thread, oldest first; long threads render only the rows in view. */
export function Timeline({ conversationId, messages, canReply, onRetry, hasOlder, loadingOlder, onLoadOlder }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  const sizes = useRowSizes(messages);
  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualiser is read afresh on every render
  const virtual = useVirtualizer({
    count: messages.length,
    getScrollElement: () => scroller.current,
    ...sizes,
    overscan: 4,
    initialRect: { width: 600, height: 800 },
    // Earlier messages arrive above the rows in view: the row being read keeps its place.
    anchorTo: 'end',
    // Row positions and the total height are written straight to the DOM while scrolling; React
    // renders only when the set of rows in view changes.
    directDomUpdates: true,
    directDomUpdatesMode: 'position',
  });
  const lastId = messages.at(-1)?.id;
  // The thread's end comes into view when a conversation opens and whenever a message is added.
  useEffect(() => {
    if (messages.length > 0) virtual.scrollToIndex(messages.length - 1, { align: 'end' });
    // messages.length is read for the index only: earlier pages arriving must not move the reader.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [conversationId, lastId, virtual]);

  // Only the reader's own scrolling asks for earlier pages (opening a thread starts at its end).
  const onScroll = () => {
    const el = scroller.current;
    if (el !== null && el.scrollTop < OLDER_AHEAD && hasOlder && !loadingOlder) onLoadOlder();
  };

  return (
    // Scrollable, so it must be reachable by keyboard.
    // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex
    <div className="inbox-timeline" ref={scroller} role="log" aria-label="Message timeline" tabIndex={0} onScroll={onScroll}>
      {hasOlder ? (
        <p className="inbox-timeline-older" role="status">
          {loadingOlder ? (
            <span>Loading earlier messages…</span>
          ) : (
            <button type="button" className="btn btn-ghost btn-sm" onClick={onLoadOlder}>
              Load earlier messages
            </button>
          )}
        </p>
      ) : null}
      {messages.length === 0 ? (
        <p className="inbox-timeline-empty">No messages in this conversation yet.</p>
      ) : (
        <div className="inbox-timeline-inner" ref={virtual.containerRef}>
          {virtual.getVirtualItems().map((item) => {
            const m = messages[item.index];
            if (!m) return null;
            return (
              <div key={item.key} className="inbox-timeline-row" data-index={item.index} ref={virtual.measureElement}>
                <Bubble message={m} canReply={canReply} onRetry={onRetry} />
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
