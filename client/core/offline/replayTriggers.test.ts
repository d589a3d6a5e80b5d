import { describe, expect, it, vi } from 'vitest';
import { makeSession } from '../permissions/testFixtures';
import { createAppStore } from '../store/appStore';
import { replayDoneEvent, watchReplayTriggers } from './replayTriggers';

describe('watchReplayTriggers', () => {
  it('replays on session changes and online events, never in a support session', () => {
    const store = createAppStore();
    const replayOnce = vi.fn(async () => undefined);
    const events = new EventTarget();
    const stop = watchReplayTriggers(store, replayOnce, events);
    expect(replayOnce).not.toHaveBeenCalled();
    events.dispatchEvent(new Event('online'));
    expect(replayOnce).not.toHaveBeenCalled();

    store.getState().setSession(makeSession());
    expect(replayOnce).toHaveBeenCalledTimes(1);
    store.getState().toggleSidebar();
    expect(replayOnce).toHaveBeenCalledTimes(1);
    events.dispatchEvent(new Event('online'));
    expect(replayOnce).toHaveBeenCalledTimes(2);

    store.getState().setSession(
      makeSession({
        impersonation: { sessionId: 's', actorUserId: 'a', actorDisplayName: 'A', actorEmail: 'a@x', expiresAt: '', readOnly: true },
      }),
    );
    events.dispatchEvent(new Event('online'));
    expect(replayOnce).toHaveBeenCalledTimes(2);

    stop();
    store.getState().setSession(makeSession());
    events.dispatchEvent(new Event('online'));
    expect(replayOnce).toHaveBeenCalledTimes(2);
  });

  it('announces the end of every pass, a failing one included', async () => {
    const store = createAppStore();
    store.getState().setSession(makeSession());
    const replayOnce = vi.fn(() => Promise.reject(new Error('The desktop host is not available.')));
    const events = new EventTarget();
    const done = new Promise<void>((resolve) => events.addEventListener(replayDoneEvent, () => resolve()));
    const stop = watchReplayTriggers(store, replayOnce, events);
    await done;
    expect(replayOnce).toHaveBeenCalledTimes(1);
    stop();
  });
});
