import { api, type Transport } from '../../../core/api/transport';
import { asRecord } from '../shared/format';
import type { DashboardRange } from './rules';

/** The overview as the server sends it; every part may be missing. */
export type DashboardOverview = Record<string, unknown>;

export function createDashboardService(transport: Transport = api) {
  return {
    async getOverview(range: DashboardRange, signal?: AbortSignal): Promise<DashboardOverview> {
      return asRecord(await transport.get(`/api/v1/dashboard/overview?range=${encodeURIComponent(range)}`, { signal }));
    },
  };
}

export type DashboardService = ReturnType<typeof createDashboardService>;

export const dashboardService: DashboardService = createDashboardService();
