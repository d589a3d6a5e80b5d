import { useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { widthAfterKey, type PanelWidth } from '../rules';

type Props = {
  panel: PanelWidth;
  width: number;
  /** 'right': dragging right widens the panel (it sits on the separator's left). */
  grows: 'right' | 'left';
  onShow: (width: number) => void;
  onCommit: (width: number) => void;
};

/** A focusable vertical separator: drag or use the arrow keys, Home and End. */
export function PanelSeparator({ panel, width, grows, onShow, onCommit }: Props) {
  const drag = useRef<{ startX: number; startWidth: number; last: number } | undefined>(undefined);
  const sign = grows === 'right' ? 1 : -1;

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { startX: e.clientX, startWidth: width, last: width };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    d.last = d.startWidth + sign * (e.clientX - d.startX);
    onShow(d.last);
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = undefined;
    if (d) onCommit(d.last);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const next = widthAfterKey(panel, width, e.key, e.shiftKey, grows);
    if (next === undefined) return;
    e.preventDefault();
    onCommit(next);
  };

  // A focusable separator is a widget in ARIA (its value is the width); the lint rule does not know it.
  return (
    // eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions
    <div
      className="inbox-separator"
      role="separator"
      aria-orientation="vertical"
      aria-label={panel.label}
      aria-valuenow={Math.round(width)}
      aria-valuemin={panel.min}
      aria-valuemax={panel.max}
      // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onKeyDown={onKeyDown}
    />
  );
}
