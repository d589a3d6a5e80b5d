import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../../core/store/appStore';
import type { AnalyticsService } from './api';
import { readAnalyticsOverview } from './model';
import { createAnalyticsSlice } from './store';

function storeWith(answer: (days: number) => Promise<unknown>) {
  const asked: number[] = [];
  const service: AnalyticsService = {
    getOverview: async (days = 30) => {
      asked.push(days);
      return readAnalyticsOverview(await answer(days));
    },
  };
  const store = createAppStore();
  store.registerSlice(createAnalyticsSlice(service, () => new Date('2026-03-15T10:00:00Z')));
  return { store, asked };
}

describe('analytics slice', () => {
  it('sends only the number of days and keeps the preset dates in the filter', async () => {
    const { store, asked } = storeWith(async (days) => ({ ticket_series: [{ date: 'd', value: days }], revenue_series: [{ date: 'd', value: 12.5 }] }));
    for (const preset of ['today', 'last_7_days', 'this_month', 'last_30_days'] as const) {
      await store.getState().setAnalyticsDatePreset(preset);
    }
    expect(asked).toEqual([7, 7, 30, 30]);
    await store.getState().setAnalyticsDatePreset('this_month');
    expect(store.getState().analyticsFilters.dateRange).toEqual({ preset: 'this_month', from: '2026-03-01', to: '2026-03-15' });
    expect(store.getState().analyticsRevenueSeries).toEqual([{ date: 'd', value: 12.5 }]);
    expect(store.getState().analyticsState).toBe('success');
  });

  it('keeps the previous figures after a failure and reports the error', async () => {
    let fail = false;
    const { store } = storeWith(async () => {
      if (fail) throw new Error('offline');
      return { metrics: [{ label: 'Orders', value: 4 }] };
    });
    await store.getState().loadAnalytics();
    fail = true;
    await store.getState().setAnalyticsAgentFilter('m-1');
    expect(store.getState().analyticsState).toBe('error');
    expect(store.getState().analyticsOverview).toEqual([{ label: 'Orders', value: 4 }]);
    expect(store.getState().analyticsFilters.agentId).toBe('m-1');
  });
});
