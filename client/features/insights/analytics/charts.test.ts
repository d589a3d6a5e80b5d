import { describe, expect, it } from 'vitest';
import { distributionBars, rateText, rateTone, seriesTotal, sparklinePoints } from './charts';
import { daysFor, readAnalyticsOverview } from './model';

describe('sparkline', () => {
  it.each([
    [[], ''],
    [[5], '4.0,56.0'],
    [[3, 3, 3], '4.0,56.0 100.0,56.0 196.0,56.0'],
    [[0, 10], '4.0,56.0 196.0,4.0'],
    [[0, 5, 10], '4.0,56.0 100.0,30.0 196.0,4.0'],
  ])('%j draws %s', (values, points) => {
    expect(sparklinePoints(values)).toBe(points);
  });

  it('totals a series with digit grouping', () => {
    expect(seriesTotal([{ date: 'a', value: 1200 }, { date: 'b', value: 34 }])).toBe('1,234');
  });
});

describe('distribution and rates', () => {
  it('sorts bars by count and cycles colours', () => {
    const bars = distributionBars({ low: 1, in_progress: 4, open: 2, a: 1, b: 1, c: 1 });
    expect(bars.map((b) => [b.label, b.width])).toEqual([
      ['In progress', 100],
      ['Open', 50],
      ['Low', 25],
      ['A', 25],
      ['B', 25],
      ['C', 25],
    ]);
    expect(bars.map((b) => b.tone)).toEqual(['accent', 'info', 'success', 'warning', 'error', 'accent']);
    expect(distributionBars({})).toEqual([]);
  });

  it('colours by the unrounded rate', () => {
    expect(rateText(79.96)).toBe('80.0%');
    expect(rateTone(79.96)).toBe('warning');
    expect(rateTone(80)).toBe('success');
    expect(rateTone(49.9)).toBe('error');
  });
});

describe('overview mapping', () => {
  it('derives failed and open counts from the wire, not the server', () => {
    const o = readAnalyticsOverview({
      metrics: [{ label: 'Orders', value: 3, change: null, change_label: null, trend: 'up' }],
      broadcast_performance: { total_sent: 12, total_delivered: 9, total_read: 4, total_failed: 1, avg_delivery_rate: 75, avg_open_rate: 44.4 },
      agent_metrics: [{ membership_id: 'm1', display_name: 'Amina', tickets_assigned: 5, tickets_resolved: 2, conversations_handled: 3 }],
      revenue_series: [{ date: '2026-12-01', value: 250.5 }],
    });
    expect(o.metrics[0]).toEqual({ label: 'Orders', value: 3, trend: 'up' });
    expect(o.broadcastPerf).toMatchObject({ sent: 12, delivered: 9, failed: 3, readRate: 44.4 });
    expect(o.agentMetrics[0]).toEqual({ agentId: 'm1', name: 'Amina', openTickets: 3, resolvedTickets: 2, openConversations: 3 });
    expect(o.revenueSeries).toEqual([{ date: '2026-12-01', value: 250.5 }]);
    expect(o.ticketStatus).toEqual({});
  });

  it.each([
    ['today', 7],
    ['last_7_days', 7],
    ['last_30_days', 30],
    ['this_month', 30],
  ] as const)('%s asks for %d days', (preset, days) => {
    expect(daysFor(preset)).toBe(days);
  });
});
