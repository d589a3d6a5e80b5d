import { loadWithCache, enqueueMutation } from '../../core/offline/defaults';
import { useAppStore } from '../../core/store/appStore';
import { customerService } from './api';
import { createCustomerSlice } from './store';

let registered = false;

/** Adds the customer slice to the program's store once; the screens call it on import. */
export function registerCustomerSlice(): void {
  if (registered) return;
  registered = true;
  useAppStore.registerSlice(
    createCustomerSlice({ service: customerService, loadWithCache, enqueueMutation, now: () => new Date() }),
  );
}
