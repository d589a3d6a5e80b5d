import { useEffect, useState } from 'react';

const ROWS = [
  { letter: 'A', name: 'Amina Wanjiru', message: 'Is the linen dress still in size M?', channel: 'WhatsApp' },
  { letter: 'B', name: 'Brian Otieno', message: 'Payment sent via M-Pesa, thanks!', channel: 'Instagram' },
  { letter: 'C', name: 'Cynthia Njeri', message: 'When will my order arrive in Nakuru?', channel: 'Messenger' },
];
const COUNTERS = [
  { label: 'Open', value: 24, suffix: '' },
  { label: 'Orders', value: 138, suffix: '' },
  { label: 'Response', value: 3, suffix: 'm' },
];
const ROTATE_MS = 3600;
const TYPING_MS = 1400;
const COUNT_UP_MS = 900;

export const easeOut = (t: number) => 1 - (1 - t) ** 2;

function useRotation(count: number) {
  // Each rotation is a new turn; the first entry "types" at the start of each of its turns.
  const [turn, setTurn] = useState(0);
  const [typedTurn, setTypedTurn] = useState(-1);
  const active = turn % count;
  useEffect(() => {
    const timer = setInterval(() => setTurn((current) => current + 1), ROTATE_MS);
    return () => clearInterval(timer);
  }, [count]);
  useEffect(() => {
    if (active !== 0) return undefined;
    const timer = setTimeout(() => setTypedTurn(turn), TYPING_MS);
    return () => clearTimeout(timer);
  }, [active, turn]);
  return { active, typing: active === 0 && typedTurn !== turn };
}

function useCountUp(duration: number) {
  const [progress, setProgress] = useState(0);
  useEffect(() => {
    let frame = 0;
    const start = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - start) / duration);
      setProgress(easeOut(t));
      if (t < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [duration]);
  return progress;
}

/** Decorative only: a small inbox window that cycles through sample conversations. */
export function InboxPreview() {
  const { active, typing } = useRotation(ROWS.length);
  const progress = useCountUp(COUNT_UP_MS);
  return (
    <div className="inbox-preview" aria-hidden="true">
      <div className="preview-titlebar">
        <span className="preview-dot" />
        <span className="preview-dot" />
        <span className="preview-dot" />
        <span className="preview-title">Shared inbox</span>
      </div>
      <div className="preview-counters">
        {COUNTERS.map((counter) => (
          <div key={counter.label} className="preview-counter">
            <strong>
              {Math.round(counter.value * progress)}
              {counter.suffix}
            </strong>
            <span>{counter.label}</span>
          </div>
        ))}
      </div>
      <ul className="preview-rows">
        {ROWS.map((row, index) => {
          const isActive = index === active;
          const isTyping = isActive && typing;
          return (
            <li key={row.name} className={`preview-row${isActive ? ' is-active' : ''}`}>
              <span className="preview-avatar">{row.letter}</span>
              <span className="preview-text">
                <span className="preview-name">
                  {row.name}
                  <span className="preview-channel">{row.channel}</span>
                </span>
                {isTyping ? (
                  <span className="typing-dots">
                    <i />
                    <i />
                    <i />
                  </span>
                ) : (
                  <span className="preview-message">{row.message}</span>
                )}
              </span>
              {isActive && !isTyping ? <span className="preview-badge">1</span> : null}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
