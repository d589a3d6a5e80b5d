import * as Tooltip from '@radix-ui/react-tooltip';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mapMessage } from '../api';
import { Timeline } from './Timeline';

const messages = Array.from({ length: 3 }, (_, i) =>
  mapMessage({ id: `m${i}`, conversation_id: 'v1', direction: 'inbound', body: `Line ${i}`, status: 'received', created_at: `2026-01-02T00:0${i}:00Z` }),
);

function show(over: { hasOlder?: boolean; loadingOlder?: boolean } = {}) {
  const onLoadOlder = vi.fn();
  render(
    <Tooltip.Provider>
      <Timeline conversationId="v1" messages={messages} canReply onRetry={() => undefined} hasOlder={over.hasOlder ?? true} loadingOlder={over.loadingOlder ?? false} onLoadOlder={onLoadOlder} />
    </Tooltip.Provider>,
  );
  return { onLoadOlder, log: screen.getByRole('log', { name: 'Message timeline' }) };
}

describe('timeline of a thread with earlier pages', () => {
  afterEach(cleanup);

  it('asks for earlier messages when the reader scrolls near the top, not when it opens', () => {
    const { onLoadOlder, log } = show();
    expect(onLoadOlder).not.toHaveBeenCalled();
    fireEvent.scroll(log);
    expect(onLoadOlder).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Load earlier messages' }));
    expect(onLoadOlder).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['while a page is on its way', { loadingOlder: true }, 'Loading earlier messages…'],
    ['when the thread is complete', { hasOlder: false }, undefined],
  ])('asks for nothing %s', (_case, over, note) => {
    const { onLoadOlder, log } = show(over);
    fireEvent.scroll(log);
    expect(onLoadOlder).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Load earlier messages' })).toBeNull();
    if (note) expect(screen.getByText(note)).toBeTruthy();
  });
});
