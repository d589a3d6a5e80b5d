import { loadWithCache } from '../../core/offline/defaults';
import { useAppStore } from '../../core/store/appStore';
import { ticketService } from './api';
import { createTicketSlice } from './store';

let registered = false;

/** Adds the ticket slice to the program's store once. */
export function registerTicketSlice(): void {
  if (registered) return;
  registered = true;
  useAppStore.registerSlice(createTicketSlice({ service: ticketService, loadWithCache, now: () => new Date() }));
}
