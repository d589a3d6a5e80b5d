import { api, type Transport } from '../../../core/api/transport';
import { readAnalyticsOverview, type AnalyticsOverview } from './model';

export function createAnalyticsService(transport: Transport = api) {
  return {
    async getOverview(days = 30): Promise<AnalyticsOverview> {
      return readAnalyticsOverview(await transport.get(`/api/v1/analytics/overview?days=${encodeURIComponent(String(days))}`));
    },
  };
}

export type AnalyticsService = ReturnType<typeof createAnalyticsService>;

export const analyticsService: AnalyticsService = createAnalyticsService();
