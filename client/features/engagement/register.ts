import { loadWithCache } from '../../core/offline/defaults';
import { useAppStore } from '../../core/store/appStore';
import { broadcastService, segmentService, templateService } from './api';
import { createEngagementSlice } from './store';

let registered = false;

/** Adds the broadcast, template and segment slice to the program's store once. */
export function registerEngagementSlice(): void {
  if (registered) return;
  registered = true;
  useAppStore.registerSlice(
    createEngagementSlice({
      broadcasts: broadcastService,
      templates: templateService,
      segments: segmentService,
      loadWithCache,
      now: () => new Date(),
    }),
  );
}
