import { loadWithCache } from '../../core/offline/defaults';
import { useAppStore } from '../../core/store/appStore';
import { conversationService } from './api';
import { createConversationSlice } from './store';

let registered = false;

/** Adds the conversation slice to the program's store once. */
export function registerConversationSlice(): void {
  if (registered) return;
  registered = true;
  useAppStore.registerSlice(createConversationSlice({ service: conversationService, loadWithCache, newId: () => crypto.randomUUID() }));
}
