import { describe, expect, it } from 'vitest';
import { createTransport } from '../../core/api/transport';
import { createFakeFetch, json } from '../../core/testing/fakeFetch';
import { createCustomerService, mapCustomer, mapCustomerTag } from './api';
import { DEFAULT_CUSTOMER_FILTERS } from './model';

const wire = {
  id: 'c-1',
  version: 3,
  display_name: 'Amina Otieno',
  primary_phone: null,
  primary_email: null,
  assigned_membership_id: null,
  lifecycle_status: 'vip',
  is_archived: false,
  tag_ids: ['t-1'],
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-03T00:00:00Z',
  last_activity_at: null,
};

describe('mapCustomer', () => {
  it('maps the wire customer, with nulls as empty or absent and zero for what the server does not send', () => {
    const c = mapCustomer(wire);
    expect(c).toMatchObject({
      id: 'c-1',
      version: 3,
      firstName: 'Amina Otieno',
      lastName: '',
      phone: '',
      status: 'vip',
      tagIds: ['t-1'],
      lastInteractionAt: '2026-01-03T00:00:00Z',
      totalSpent: 0,
      orderCount: 0,
      openTicketCount: 0,
      customFields: [],
      notes: [],
      activities: [],
    });
    expect('email' in c).toBe(false);
    expect('assignedAgentId' in c).toBe(false);
  });

  it('shows an archived customer as "archived" whatever its lifecycle status', () => {
    expect(mapCustomer({ ...wire, is_archived: true, lifecycle_status: 'active' }).status).toBe('archived');
  });

  it('maps notes and activities', () => {
    const c = mapCustomer({
      ...wire,
      primary_email: 'a@b.co',
      assigned_membership_id: 'm-1',
      last_activity_at: '2026-02-01T00:00:00Z',
      notes: [{ id: 'n-1', author_user_id: null, body: '<b>hi</b>', created_at: 'x' }],
      activities: [{ id: 'a-1', summary: 'Phone changed', created_at: 'y' }],
    });
    expect(c.email).toBe('a@b.co');
    expect(c.assignedAgentId).toBe('m-1');
    expect(c.lastInteractionAt).toBe('2026-02-01T00:00:00Z');
    expect(c.notes).toEqual([{ id: 'n-1', authorId: '', body: '<b>hi</b>', createdAt: 'x' }]);
    expect(c.activities).toEqual([{ id: 'a-1', customerId: 'c-1', type: 'customer-updated', title: 'Phone changed', body: 'Phone changed', createdAt: 'y' }]);
  });

  it('maps custom fields, naming a field the server sent without an id by its place', () => {
    const c = mapCustomer({ ...wire, custom_fields: [{ id: 'f-1', label: 'City', value: 'Kisumu' }, { label: 'Size', value: 'M' }] });
    expect(c.customFields).toEqual([
      { id: 'f-1', label: 'City', value: 'Kisumu' },
      { id: 'field-c-1-1', label: 'Size', value: 'M' },
    ]);
    expect(mapCustomer(wire).customFields).toEqual([]);
  });

  it('maps a tag', () => {
    expect(mapCustomerTag({ id: 't', name: 'VIP', color_token: '#f00' })).toEqual({ id: 't', label: 'VIP', color: '#f00' });
  });
});

describe('customer service', () => {
  function setup() {
    const fake = createFakeFetch({
      'GET /api/v1/customers': () => json({ items: [wire], total: 21, page: 2, page_size: 8, pages: 3 }),
      'GET /api/v1/customers/c-1': () => json(wire),
      'GET /api/v1/customers/missing': () => json({ detail: 'Customer not found' }, 404),
      'POST /api/v1/customers': (call) => json({ ...wire, display_name: (call.body as { display_name: string }).display_name }),
      'GET /api/v1/tags': () => json([{ id: 't-1', name: 'VIP', color_token: 'gold' }]),
      'GET /api/v1/team': () =>
        json([
          { membership_id: 'm-1', display_name: 'Grace Njeri', status: 'active' },
          { membership_id: 'm-2', display_name: 'Old Hand', status: 'deactivated' },
        ]),
    });
    return { fake, service: createCustomerService(createTransport({ origin: 'http://server.test', fetchImpl: fake.fetchImpl })) };
  }

  it.each([
    [{}, 'page=1&page_size=8'],
    [{ search: 'ami na', status: 'vip', includeArchived: true, page: 2 }, 'search=ami+na&lifecycle_status=vip&include_archived=true&page=2&page_size=8'],
    [{ tagId: 't-1', assignedAgentId: 'm-1' }, 'tag_id=t-1&assigned_membership_id=m-1&page=1&page_size=8'],
    [{ tagId: 'a&b=c', pageSize: 50, sort: 'name' }, 'tag_id=a%26b%3Dc&page=1&page_size=50'],
  ])('lists with every filter set, the page and its size: %j', async (over, query) => {
    const { fake, service } = setup();
    const page = await service.list({ ...DEFAULT_CUSTOMER_FILTERS, ...over });
    expect(fake.calls[0]?.path).toBe(`/api/v1/customers?${query}`);
    expect(page).toMatchObject({ total: 21, page: 2, pageSize: 8, pages: 3 });
    expect(page.items[0]?.id).toBe('c-1');
  });

  it('answers null for a customer it cannot get', async () => {
    const { service } = setup();
    expect(await service.getById('missing')).toBeNull();
    expect((await service.getById('c-1'))?.firstName).toBe('Amina Otieno');
  });

  it('creates with source "manual"', async () => {
    const { fake, service } = setup();
    await service.create({ display_name: 'Zed', primary_phone: '+254700', primary_email: null });
    expect(fake.calls[0]?.body).toEqual({ display_name: 'Zed', primary_phone: '+254700', primary_email: null, source: 'manual' });
  });

  it('reads tags and the assignable team members', async () => {
    const { service } = setup();
    expect(await service.listTags()).toEqual([{ id: 't-1', label: 'VIP', color: 'gold' }]);
    expect(await service.listTeamMembers()).toEqual([{ id: 'm-1', name: 'Grace Njeri' }]);
  });
});
