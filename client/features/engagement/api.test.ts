import { describe, expect, it } from 'vitest';
import { automationListQuery, broadcastListQuery, draftBody, mapBroadcast, mapDryRun, mapSegment, mapTemplate } from './api';

describe('engagement wire mapping', () => {
  it('maps a summary with zero figures it lacks and a full record with everything', () => {
    const s = mapBroadcast({ id: 'b', name: 'N', status: 'draft', delivery_mode: 'whatsapp_cloud_template', recipient_count: 3 });
    expect(s).toMatchObject({ full: false, channel: 'whatsapp_cloud', description: '', deliveredCount: 0, activity: [] });
    const f = mapBroadcast({
      id: 'b',
      description: 'd',
      channel: 'whatsapp_mock',
      variable_mappings: null,
      segment_id: null,
      failure_reason: 'x',
      timeline_events: [{ id: 'e', event: 'send_started', detail: null, created_at: 't', actor_user_id: 'u' }],
    });
    expect(f).toMatchObject({ full: true, description: 'd', variables: {}, failureReason: 'x' });
    expect(f.segmentId).toBeUndefined();
    expect(f.activity[0]).toEqual({ id: 'e', event: 'send_started', createdAt: 't', agentId: 'u' });
  });

  it('builds queries and bodies the server reads', () => {
    expect(broadcastListQuery({ search: '', status: 'all', audienceType: 'all' })).toBe('');
    expect(broadcastListQuery({ search: 'eid', status: 'draft', audienceType: 'segment' })).toBe('?status=draft&audience_type=segment&search=eid');
    expect(draftBody({ name: 'N', customerIds: [], messageBody: 'm' } as never)).toEqual({ name: 'N', customer_ids: [], message_body: 'm' });
    expect(automationListQuery({ q: '', status: '', trigger: 'order_created', page: 1, pageSize: 20 })).toBe('trigger_type=order_created&page=1&page_size=20');
  });

  it('maps templates, segments and dry runs', () => {
    expect(mapTemplate({ id: 't', status: 'approved_mock', is_archived: true }).status).toBe('archived');
    const seg = mapSegment({ id: 's', description: null, rules: [{ field: 'tag', operator: 'equals', value: null }], estimated_count: 'x' });
    expect(seg.description).toBe('');
    expect(seg.rules[0]).toMatchObject({ field: 'tag', value: '' });
    expect(seg.rules[0]?.id).toMatch(/^api-rule-\d+$/);
    expect(seg.estimatedCount).toBeUndefined();
    expect(mapDryRun({})).toEqual({ matched: false, actions_would_execute: [], validation_errors: [] });
  });
});
