import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { presentError } from '../../../ui/errorPresentation';
import { copilotService } from '../api';
import type { ChatMessage } from '../model';

/** "Ask the Copilot": the history lives in the card only. */
export function ChatCard() {
  const [history, setHistory] = useState<ChatMessage[]>([]);
  const [text, setText] = useState('');
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string>();
  const log = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = log.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [history, waiting]);

  const send = async () => {
    const question = text.trim();
    if (question === '' || waiting) return;
    const next: ChatMessage[] = [...history, { role: 'user', content: question }];
    setHistory(next);
    setText('');
    setWaiting(true);
    setError(undefined);
    try {
      const { reply } = await copilotService.chat(next);
      setHistory((h) => [...h, { role: 'assistant', content: reply }]);
    } catch (failure) {
      setError(presentError(failure).message);
    }
    setWaiting(false);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <section className="copilot-card" aria-labelledby="copilot-chat">
      <h3 className="copilot-heading" id="copilot-chat">
        Ask the Copilot
      </h3>
      {/* Scrollable, so it must be reachable by keyboard. */}
      {/* eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex */}
      <div className="copilot-log" role="log" aria-label="Copilot conversation" ref={log} tabIndex={0}>
        {history.length === 0 && !waiting ? <p className="copilot-muted">Ask about your customers, conversations, orders, or day-to-day workflow.</p> : null}
        {history.map((m, i) => (
          <div key={i} className={`copilot-entry is-${m.role}`}>
            <p className="copilot-entry-who">{m.role === 'user' ? 'You' : 'Copilot'}</p>
            <p className="copilot-entry-text">{m.content}</p>
          </div>
        ))}
        {waiting ? <p className="copilot-muted">Copilot is thinking…</p> : null}
      </div>
      {error ? (
        <p className="inbox-alert" role="alert">
          {error}
        </p>
      ) : null}
      <div className="copilot-ask">
        <textarea
          className="input inbox-textarea"
          rows={2}
          aria-label="Ask the AI Copilot a question"
          placeholder="Ask a question…"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="btn btn-primary" disabled={waiting || text.trim() === ''} onClick={() => void send()}>
          Send
        </button>
      </div>
    </section>
  );
}
