import { describe, expect, it } from 'vitest';
import type { TemplateValues } from './model';
import {
  buildDraft,
  executionDuration,
  failureCategory,
  localToUtcIso,
  percentOf,
  percentText,
  positionalPlaceholders,
  ruleText,
  searchSegments,
  validateDraft,
  validateSegment,
  validateTemplate,
  type DraftForm,
} from './rules';

const template = (over: Partial<TemplateValues>): TemplateValues => ({
  name: 'Order ready',
  category: 'utility',
  language: 'en',
  body: 'Hello {{1}}',
  variables: 'customer_name',
  status: 'draft',
  ...over,
});

describe('template validation', () => {
  const many = Array.from({ length: 21 }, (_, i) => `v${i}`).join(',');
  it.each([
    [{ name: '  ' }, 'Template name is required.'],
    [{ language: 'EN' }, 'Language must use a supported code such as en or en-KE.'],
    [{ language: 'en-ke' }, 'Language must use a supported code such as en or en-KE.'],
    [{ body: ' ' }, 'Template body is required.'],
    [{ variables: many }, 'Templates can define at most 20 variables.'],
    [{ variables: 'Name, name' }, 'Variable names must be unique.'],
    [{ variables: 'order-id' }, 'Variable names may only contain letters, numbers, and underscores.'],
  ])('%j is refused with its message', (over, message) => {
    expect(validateTemplate(template(over))?.message).toBe(message);
  });

  it('accepts en and en-KE and ignores empty names between commas', () => {
    expect(validateTemplate(template({ language: 'en' }))).toBeUndefined();
    expect(validateTemplate(template({ language: ' en-KE ', variables: 'a, ,b,' }))).toBeUndefined();
  });

  it('lists positional placeholders in order with repeats', () => {
    expect(positionalPlaceholders('Hi {{1}}, {{2}} and {{1}} again {{name}}')).toBe('{{1}}, {{2}}, {{1}}');
    expect(positionalPlaceholders('no variables')).toBe('None');
  });
});

describe('segment rules', () => {
  const rule = (field: string, operator: string, value: string) => ({ id: 'r', field, operator, value });
  it('names the first rule with a blank value', () => {
    expect(validateSegment({ name: 'VIP', description: '', rules: [rule('tag', 'equals', 'vip'), rule('city', 'equals', ' ')] })).toBe(
      'Rule 2 needs a value.',
    );
    expect(validateSegment({ name: ' ', description: '', rules: [] })).toBe('Segment name is required.');
  });

  it('reads rules and searches them as field, operator and value', () => {
    expect(ruleText(rule('tag', 'not_equals', 'vip'))).toBe('Tag does not equal vip');
    expect(ruleText(rule('zodiac', 'near', 'x'))).toBe('zodiac near x');
    const segments = [
      { id: '1', name: 'Big', description: '', rules: [rule('totalSpend', 'greater_than', '5000')], customerIds: [], createdAt: '', updatedAt: '' },
      { id: '2', name: 'Coast', description: 'Mombasa buyers', rules: [], customerIds: [], createdAt: '', updatedAt: '' },
    ];
    expect(searchSegments(segments, 'greater_than 50').map((s) => s.id)).toEqual(['1']);
    expect(searchSegments(segments, 'MOMBASA').map((s) => s.id)).toEqual(['2']);
  });
});

describe('broadcast rules', () => {
  const form = (over: Partial<DraftForm> = {}): DraftForm => ({
    name: 'Sale',
    description: '',
    channel: 'whatsapp_mock',
    deliveryMode: 'whatsapp_mock',
    purpose: 'marketing',
    audienceType: 'all_customers',
    customerIds: [],
    messageBody: 'Hi',
    variables: {},
    recordConsent: false,
    ...over,
  });

  it('checks each field of the composer', () => {
    expect(validateDraft(form({ name: ' ', messageBody: '' }))).toEqual({ name: 'Name is required.', messageBody: 'Message body is required.' });
    expect(validateDraft(form({ audienceType: 'segment' }))).toEqual({ segmentId: 'Please select a segment.' });
    expect(validateDraft(form({ audienceType: 'selected_customers' }))).toEqual({ customerIds: 'Select at least one customer.' });
    expect(validateDraft(form({ deliveryMode: 'whatsapp_cloud_template' }), 'image')).toEqual({
      whatsappConnectionId: 'Select a WhatsApp connection.',
      providerTemplateId: 'Select an approved provider template.',
      mediaAssetId: 'Select a clean media asset for this template header.',
    });
  });

  it('submits only what the mode and audience use', () => {
    const simulated = buildDraft(
      form({ segmentId: 's1', customerIds: ['c1'], templateId: 't1', whatsappConnectionId: 'w1', variables: { '1': 'customer.phone' } }),
    );
    expect(simulated).toMatchObject({ channel: 'whatsapp_mock', customerIds: [], templateId: 't1', variables: {} });
    expect(simulated.segmentId).toBeUndefined();
    expect(simulated.whatsappConnectionId).toBeUndefined();
    const cloud = buildDraft(form({ deliveryMode: 'whatsapp_cloud_template', audienceType: 'selected_customers', customerIds: ['c1'], templateId: 't1' }));
    expect(cloud).toMatchObject({ channel: 'whatsapp_cloud', customerIds: ['c1'] });
    expect(cloud.templateId).toBeUndefined();
  });

  it('rounds and caps percentages and says when they are unavailable', () => {
    expect(percentOf(1, 3)).toBe(33);
    expect(percentOf(12, 10)).toBe(100);
    expect(percentOf(5, 0)).toBe(0);
    expect(percentText(5, 0)).toBe('Unavailable');
    expect(percentText(undefined, 10)).toBe('Unavailable');
    expect(percentText(2, 8)).toBe('25%');
  });

  it.each([
    ['Connection token expired', 'Configuration'],
    ['Invalid recipient phone number', 'Invalid recipient'],
    ['Template rejected by the provider', 'Template rejected'],
    ['Rate limit hit', 'Rate limited'],
    ['Meta refused the message', 'Provider rejected'],
    ['Network timeout', 'Network failure'],
    ['Worker crashed', 'Worker unavailable'],
    ['Something odd', 'Unknown safe failure'],
    [undefined, 'Unavailable'],
  ])('categorises %s as %s', (reason, category) => {
    expect(failureCategory(reason)).toBe(category);
  });

  it('sends a local schedule time in UTC', () => {
    const local = '2030-05-01T10:00';
    expect(localToUtcIso(local)).toBe(new Date(2030, 4, 1, 10, 0).toISOString().replace('.000Z', 'Z'));
  });
});

describe('automation history', () => {
  it('shows a duration only for finished runs', () => {
    expect(executionDuration('2026-01-01T10:00:00Z', '2026-01-01T10:00:02.600Z')).toBe('3s');
    expect(executionDuration('2026-01-01T10:00:00Z')).toBeUndefined();
  });
});
