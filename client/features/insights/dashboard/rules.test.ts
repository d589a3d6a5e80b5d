import { describe, expect, it } from 'vitest';
import { businessSnapshot, capacityRows, channelReadiness, churnDetail, durationText, effectiveView, metricValueText, offeredViews, outcomeText, trendBars, workloadPulse } from './rules';

describe('figure texts', () => {
  it.each([
    [undefined, 'N/A'],
    [Number.NaN, 'N/A'],
    [1234567, '1,234,567'],
    ['', 'N/A'],
    ['KES 10.00', 'KES 10.00'],
    [{ current: { whatsapp: 12, instagram: 3 } }, 'whatsapp 12, instagram 3'],
    [{ current: {} }, 'N/A'],
    [{ current: 'steady' }, 'steady'],
    [[1, 2], 'N/A'],
    [true, 'N/A'],
  ])('metric value %j reads %s', (value, text) => {
    expect(metricValueText(value)).toBe(text);
  });

  it.each([
    [59.4, '59s'],
    [60, '1m'],
    [3599, '1h'],
    [3660, '1h 1m'],
    [7200, '2h'],
    [Number.POSITIVE_INFINITY, 'N/A'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });

  it('marks unavailable outcomes as not captured', () => {
    expect(outcomeText({ status: 'unavailable' })).toBe('Not captured');
    expect(outcomeText(90)).toBe('2m');
    expect(outcomeText('soon')).toBe('N/A');
  });

  it('writes churn detail with a plural only above one ticket', () => {
    expect(churnDetail(40, 0)).toBe('40d inactive');
    expect(churnDetail(40, 1)).toBe('40d inactive, 1 open ticket');
    expect(churnDetail(40, 3)).toBe('40d inactive, 3 open tickets');
  });
});

describe('business snapshot', () => {
  it('takes preferred metrics first, in their order, topped up from the section', () => {
    const cards = businessSnapshot({ tasks: { overdue: 2, blocked: 1, open: 7 }, custom_tags: { a: 1, b: 2, c: 3 }, skipped: 5 });
    expect(cards.map((c) => c.id)).toEqual(['tasks-open', 'tasks-overdue', 'custom_tags-a', 'custom_tags-b']);
    expect(cards[2]).toMatchObject({ sectionLabel: 'custom tags', icon: 'tags' });
  });

  it('stops at twelve cards', () => {
    const summary = Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`s${i}`, { a: i, b: i }]));
    expect(businessSnapshot(summary)).toHaveLength(12);
  });
});

describe('dashboard panels', () => {
  it('offers views by permission and falls back to operator', () => {
    const agent = offeredViews((k) => k === 'dashboard.view');
    expect(agent.map((v) => v.label)).toEqual(['Operator']);
    expect(effectiveView('owner', agent)).toBe('operator');
    expect(offeredViews(() => true).map((v) => v.value)).toEqual(['operator', 'manager', 'owner']);
  });

  it('reads each channel by its own rule', () => {
    const rows = channelReadiness({
      api: { status: 'ok', label: 'Available', ready: true },
      whatsapp: { status: 'not_configured', label: null, live_mode: false, send_enabled: false },
      instagram: { label: 'Live send enabled', ready: true },
      facebook_page: { status: 'not_configured', label: 'Not connected' },
    });
    expect(rows.map((r) => [r.name, r.text, r.tone])).toEqual([
      ['Workspace API', 'Available', 'available'],
      ['WhatsApp', 'Disabled for now', 'disabled'],
      ['Instagram', 'Live-ready', 'ready'],
      ['Facebook Page', 'Not connected', 'attention'],
      ['AI Copilot', 'Not configured', 'neutral'],
    ]);
  });

  it('shows only pulse items that have a value', () => {
    const items = workloadPulse({ summary: { tasks: { open: 4 } }, work_queues: { team_workload: { active_team_members: 0 } } });
    expect(items.map((i) => [i.label, i.value, i.route])).toEqual([
      ['Open tasks', '4', '/app/tasks?status=open'],
      ['Active team members', '0', '/app/team'],
    ]);
  });

  it('sizes capacity bars against the busiest teammate, never below 4 percent', () => {
    const rows = capacityRows([
      { user_id: 'a', display_name: 'Amina', total_open_work: 10 },
      { user_id: 'b', total_open_work: 0 },
      ...Array.from({ length: 8 }, (_, i) => ({ user_id: `x${i}`, total_open_work: 1 })),
    ]);
    expect(rows).toHaveLength(8);
    expect(rows[0]).toMatchObject({ name: 'Amina', width: 100, status: 'active' });
    expect(rows[1]).toMatchObject({ name: 'Team member', width: 4 });
  });

  it('keeps the last ten trend buckets with a floor for small and zero values', () => {
    const buckets = Array.from({ length: 12 }, (_, i) => ({ label: `d${i}`, incoming: i === 11 ? 50 : 1, resolved: 0 }));
    const bars = trendBars(buckets);
    expect(bars).toHaveLength(10);
    expect(bars[0]!.label).toBe('d2');
    expect(bars[9]!.incomingHeight).toBe(100);
    expect(bars[0]!.incomingHeight).toBe(8);
    expect(bars[0]!.resolvedHeight).toBe(2);
  });
});
