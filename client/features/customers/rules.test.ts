import { describe, expect, it } from 'vitest';
import { mapCustomer } from './api';
import type { CustomerFormValues } from './model';
import { applyValuesLocally, normalisePhone, updateIdempotencyKey, validateCustomerValues, withoutBlankFields } from './rules';

const values = (over: Partial<CustomerFormValues> = {}): CustomerFormValues => ({
  firstName: 'Amina',
  lastName: 'Otieno',
  phone: '+254 712 345 678',
  email: '',
  status: 'lead',
  tagIds: [],
  note: '',
  customFields: [],
  ...over,
});

const loaded = [mapCustomer({ id: 'c-2', display_name: 'Brian', primary_phone: '254700111222', lifecycle_status: 'active' })];

describe('normalisePhone', () => {
  it.each([
    ['  +254 712 345 678 ', '+254712345678'],
    ['254712345678', '+254712345678'],
    ['(0712) 345-678', '0712345678'],
    ['+1 (555) 010-2000', '+15550102000'],
    ['abc', ''],
    ['+254 ', '+254'],
  ])('%j becomes %j', (typed, expected) => {
    expect(normalisePhone(typed)).toBe(expected);
  });
});

describe('validateCustomerValues', () => {
  it.each<[string, Partial<CustomerFormValues>, string[]]>([
    ['valid values', {}, []],
    ['blank first name', { firstName: '   ' }, ['First name is required.']],
    ['phone with no digits', { phone: ' - ' }, ['Phone number is required.']],
    ['duplicate typed without plus', { phone: '254700111222' }, ['A customer with this phone number already exists.']],
    ['duplicate typed with plus and spaces', { phone: '+254 700 111 222' }, ['A customer with this phone number already exists.']],
    ['empty email is valid', { email: '' }, []],
    ['email without dot after the at-sign', { email: 'amina@example' }, ['Enter a valid email address.']],
    ['email with a space', { email: 'ami na@example.com' }, ['Enter a valid email address.']],
    ['good email', { email: 'amina@example.co.ke' }, []],
    ['all wrong, in order', { firstName: '', phone: '', email: 'x@' }, ['First name is required.', 'Phone number is required.', 'Enter a valid email address.']],
  ])('%s', (_name, over, expected) => {
    expect(validateCustomerValues(values(over), loaded)).toEqual(expected);
  });
});

describe('updateIdempotencyKey', () => {
  it('puts id, version and the values in a fixed key order', () => {
    const key = updateIdempotencyKey('c-1', 4, values({ assignedAgentId: 'm-1', email: 'a@b.co', tagIds: ['t1'] }));
    expect(key).toBe(
      'customer:c-1:update:4:{"firstName":"Amina","lastName":"Otieno","phone":"+254 712 345 678","email":"a@b.co",' +
        '"status":"lead","assignedAgentId":"m-1","tagIds":["t1"],"note":"","customFields":[]}',
    );
  });

  it('writes "unknown" for a record without a version and leaves out an unset agent', () => {
    const key = updateIdempotencyKey('c-1', undefined, values());
    expect(key.startsWith('customer:c-1:update:unknown:{')).toBe(true);
    expect(key).not.toContain('assignedAgentId');
  });

  it('gives equal keys for equal values whatever order the object was built in', () => {
    const a = values({ customFields: [{ label: 'City', value: 'Nairobi' }] });
    const b: CustomerFormValues = { customFields: [{ value: 'Nairobi', label: 'City' }], note: '', tagIds: [], status: 'lead', email: '', phone: a.phone, lastName: 'Otieno', firstName: 'Amina' };
    expect(updateIdempotencyKey('c-1', 1, a)).toBe(updateIdempotencyKey('c-1', 1, b));
  });
});

describe('applyValuesLocally', () => {
  it('applies trimmed names, the normalised phone and keeps custom field ids by position', () => {
    const stored = { ...loaded[0]!, customFields: [{ id: 'cf-9', label: 'City', value: 'Mombasa' }] };
    const local = applyValuesLocally(
      stored,
      values({ firstName: ' Brian ', lastName: '', email: ' ', customFields: [{ label: 'City', value: 'Kisumu' }, { label: 'Shoe', value: '42' }] }),
      new Date('2026-01-02T03:04:05Z'),
    );
    expect(local).toMatchObject({ firstName: 'Brian', lastName: '', phone: '+254712345678', lastInteractionAt: '2026-01-02T03:04:05.000Z' });
    expect(local.email).toBeUndefined();
    expect(local.customFields.map((f) => f.id)).toEqual(['cf-9', 'field-c-2-1']);
    expect(local.activities[0]).toMatchObject({ title: 'Customer updated', body: 'Customer profile was edited.' });
  });
});

it('drops custom field rows blank in both cells', () => {
  const kept = withoutBlankFields(values({ customFields: [{ label: ' ', value: '' }, { label: '', value: 'x' }] }));
  expect(kept.customFields).toEqual([{ label: '', value: 'x' }]);
});
