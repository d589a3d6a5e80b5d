import { useAppStore } from '../../../core/store/appStore';
import type { LoadState, SliceCreator } from '../../../core/store/types';
import { analyticsService, type AnalyticsService } from './api';
import {
  daysFor,
  EMPTY_PERF,
  presetRange,
  type AgentMetric,
  type AnalyticsFilters,
  type AnalyticsPreset,
  type BroadcastPerf,
  type OverviewMetric,
  type SeriesPoint,
} from './model';

export type AnalyticsSlice = {
  analyticsFilters: AnalyticsFilters;
  analyticsOverview: OverviewMetric[];
  analyticsConversationSeries: SeriesPoint[];
  analyticsTicketSeries: SeriesPoint[];
  analyticsBroadcastSeries: SeriesPoint[];
  analyticsRevenueSeries: SeriesPoint[];
  analyticsTicketStatus: Record<string, number>;
  analyticsTicketPriority: Record<string, number>;
  analyticsBroadcastPerf: BroadcastPerf;
  analyticsAgentMetrics: AgentMetric[];
  analyticsState: LoadState;
  loadAnalytics(): Promise<void>;
  setAnalyticsDatePreset(preset: AnalyticsPreset): Promise<void>;
  setAnalyticsAgentFilter(agentId: string): Promise<void>;
};

declare module '../../../core/store/types' {
  interface DomainSlices extends AnalyticsSlice {}
}

export const ANALYTICS_RESET_FIELDS = [
  'analyticsOverview',
  'analyticsConversationSeries',
  'analyticsTicketSeries',
  'analyticsBroadcastSeries',
  'analyticsRevenueSeries',
  'analyticsTicketStatus',
  'analyticsTicketPriority',
  'analyticsBroadcastPerf',
  'analyticsAgentMetrics',
  'analyticsState',
] as const;

export function createAnalyticsSlice(service: AnalyticsService, now: () => Date = () => new Date()): SliceCreator<AnalyticsSlice> {
  return (set, get) => {
    // Only the newest load may write its figures.
    let turn = 0;
    return {
      analyticsFilters: { dateRange: presetRange('last_30_days', now()), agentId: 'all', channel: 'all' },
      analyticsOverview: [],
      analyticsConversationSeries: [],
      analyticsTicketSeries: [],
      analyticsBroadcastSeries: [],
      analyticsRevenueSeries: [],
      analyticsTicketStatus: {},
      analyticsTicketPriority: {},
      analyticsBroadcastPerf: { ...EMPTY_PERF },
      analyticsAgentMetrics: [],
      analyticsState: 'idle',
      async loadAnalytics() {
        const mine = ++turn;
        set({ analyticsState: 'loading' });
        try {
          const o = await service.getOverview(daysFor(get().analyticsFilters.dateRange.preset));
          if (mine !== turn) return;
          set({
            analyticsOverview: o.metrics,
            analyticsConversationSeries: o.conversationSeries,
            analyticsTicketSeries: o.ticketSeries,
            analyticsBroadcastSeries: o.broadcastSeries,
            analyticsRevenueSeries: o.revenueSeries,
            analyticsTicketStatus: o.ticketStatus,
            analyticsTicketPriority: o.ticketPriority,
            analyticsBroadcastPerf: o.broadcastPerf,
            analyticsAgentMetrics: o.agentMetrics,
            analyticsState: 'success',
          });
        } catch {
          if (mine === turn) set({ analyticsState: 'error' });
        }
      },
      async setAnalyticsDatePreset(preset) {
        set((s) => ({ analyticsFilters: { ...s.analyticsFilters, dateRange: presetRange(preset, now()) } }));
        await get().loadAnalytics();
      },
      async setAnalyticsAgentFilter(agentId) {
        set((s) => ({ analyticsFilters: { ...s.analyticsFilters, agentId } }));
        await get().loadAnalytics();
      },
    };
  };
}

export function registerAnalyticsSlice(service: AnalyticsService = analyticsService): void {
  useAppStore.registerSlice(createAnalyticsSlice(service));
}
