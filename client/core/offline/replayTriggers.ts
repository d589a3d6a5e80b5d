import type { Session } from '../auth/session';

type SessionStore = {
  getState(): { session: Session | undefined };
  subscribe(listener: (state: { session: Session | undefined }, previous: { session: Session | undefined }) => void): () => void;
};

const replayable = (session: Session | undefined) => session !== undefined && session.impersonation === undefined;

/** Fired on the event target after each pass, whatever its outcome. */
export const replayDoneEvent = 'quorvia:replay-done';

/**
 * Replays the queue whenever a session that is not a support session is set or replaced,
 * and on every "online" event while one exists. Outcomes of the pass are ignored; its end
 * is announced so that whoever waits on the queue (a list, a test) knows it has settled.
 * Returns the function that stops watching.
 */
export function watchReplayTriggers(
  store: SessionStore,
  replayOnce: () => Promise<unknown>,
  events: Pick<EventTarget, 'addEventListener' | 'removeEventListener' | 'dispatchEvent'> = window,
): () => void {
  const run = () => {
    if (!replayable(store.getState().session)) return;
    replayOnce()
      .catch(() => undefined)
      .finally(() => events.dispatchEvent(new Event(replayDoneEvent)));
  };
  run();
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.session !== previous.session) run();
  });
  events.addEventListener('online', run);
  return () => {
    unsubscribe();
    events.removeEventListener('online', run);
  };
}
