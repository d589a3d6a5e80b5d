import { api } from '../api/transport';
import { accountKeyOf } from '../auth/session';
import { loadDatabase } from '../host/bridge';
import { useAppStore } from '../store/appStore';
import { databaseOnce } from './databaseOnce';
import { createMutationQueue } from './mutationQueue';
import { createReadCache } from './readCache';

const signedInAccount = () => accountKeyOf(useAppStore.getState().session);

/** The program's read cache and queue each open cache.db once, on first use. */
export const readCache = createReadCache({ openDatabase: databaseOnce(() => loadDatabase()), accountKey: signedInAccount });

export const mutationQueue = createMutationQueue({
  openDatabase: databaseOnce(() => loadDatabase()),
  accountKey: signedInAccount,
  send: (method, path, body, options) => api.mutate(method, path, body, options),
});

export const loadWithCache = readCache.loadWithCache;
export const enqueueMutation = mutationQueue.enqueue;
export const replayMutationsOnce = mutationQueue.replayOnce;
