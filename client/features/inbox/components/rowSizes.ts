import { measureElement as measureRow, type Virtualizer } from '@tanstack/react-virtual';
import { useCallback, useRef } from 'react';
import type { Message } from '../model';
import { messageKindLabel } from '../rules';

/** A one-line text message with its footer, before any row of its shape has been measured. */
const FIRST_ESTIMATE = 88;

/**
 * What decides a row's height: the lines its bubble shows. Bodies are bucketed by length, as
 * longer ones wrap.
 */
export function rowShape(m: Message): string {
  const fields = m.interactiveType === 'nfm_reply' ? Object.keys((m.interactivePayload?.response_json as object | null | undefined) ?? {}).length : -1;
  return [
    m.direction,
    messageKindLabel(m) ? 'k' : '',
    m.attachmentName ? 'f' : '',
    m.body ? Math.ceil(m.body.length / 32) : 0,
    fields,
    m.interactiveReplyId ? 'r' : '',
    m.status === 'failed' ? `x${m.failedReason ? 1 : 0}` : '',
  ].join('|');
}

/**
 * The virtualiser's sizing for a thread: rows not rendered yet are estimated from the measured
 * height of a row of the same shape, so the rows that mount as the reader scrolls up measure as
 * estimated and the view need not be corrected for them.
 */
export function useRowSizes(messages: readonly Message[]) {
  const learned = useRef(new Map<string, number>());
  const getItemKey = useCallback((i: number) => messages[i]?.id ?? i, [messages]);
  const estimateSize = useCallback((i: number) => {
    const m = messages[i];
    return (m && learned.current.get(rowShape(m))) ?? FIRST_ESTIMATE;
  }, [messages]);
  const measureElement = useCallback(
    (el: Element, entry: ResizeObserverEntry | undefined, instance: Virtualizer<HTMLDivElement, Element>) => {
      const size = measureRow(el, entry, instance);
      const m = messages[Number(el.getAttribute('data-index'))];
      if (m && size > 0) learned.current.set(rowShape(m), size);
      return size;
    },
    [messages],
  );
  return { getItemKey, estimateSize, measureElement };
}
