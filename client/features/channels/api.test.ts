import { describe, expect, it } from 'vitest';
import { createTransport } from '../../core/api/transport';
import { createFakeFetch, json } from '../../core/testing/fakeFetch';
import { createInstagramService, createMediaService, createWhatsAppService, mapWhatsAppConnection } from './api';

function services(routes: Parameters<typeof createFakeFetch>[0]) {
  const fake = createFakeFetch(routes);
  const t = createTransport({ origin: 'http://api.test', fetchImpl: fake.fetchImpl });
  return { fake, wa: createWhatsAppService(t), ig: createInstagramService(t), media: createMediaService(t) };
}

describe('channel services', () => {
  it('maps a WhatsApp connection with nulls read as absent and never a token value', () => {
    const c = mapWhatsAppConnection({
      id: 'w1',
      display_name: 'Sales',
      environment: 'test',
      status: 'verified',
      waba_id: '123',
      phone_number_id: null,
      has_access_token: true,
      access_token: 'leaked?',
      verified_business_name: 'Savanna Goods',
      last_error_code: null,
    });
    expect(c).toEqual({ id: 'w1', displayName: 'Sales', environment: 'test', status: 'verified', wabaId: '123', hasAccessToken: true, verifiedBusinessName: 'Savanna Goods' });
  });

  it('asks for templates with exactly ?supported_only=true only when asked', async () => {
    const { fake, wa } = services({ 'GET /api/v1/whatsapp/connections/w%201/templates': () => json({ items: [{ id: 't', name: 'n', variable_schema: ['1'] }] }) });
    const [all] = await Promise.all([wa.listTemplates('w 1'), wa.listTemplates('w 1', true)]);
    expect(fake.calls.map((c) => c.path)).toEqual(['/api/v1/whatsapp/connections/w%201/templates', '/api/v1/whatsapp/connections/w%201/templates?supported_only=true']);
    expect(all[0]).toMatchObject({ id: 't', variableSchema: ['1'] });
  });

  it.each([
    [{}, '/api/v1/media'],
    [{ readyOnly: false }, '/api/v1/media?ready_only=false'],
    [{ limit: 50, readyOnly: true, mediaType: 'image' }, '/api/v1/media?media_type=image&ready_only=true&limit=50'],
    [{ mediaType: 'video' }, '/api/v1/media?media_type=video'],
  ])('lists media assets for %j at %s', async (query, path) => {
    const { fake, media } = services({ 'GET /api/v1/media': () => json({ items: [{ id: 'm', byte_size: 12, original_filename: 'a.jpg' }] }) });
    const list = await media.listMediaAssets(query);
    expect(fake.calls[0]?.path).toBe(path);
    expect(list[0]).toMatchObject({ id: 'm', byteSize: 12, originalFilename: 'a.jpg' });
  });

  it('reads a missing Flow key pair as nothing, and passes other failures on', async () => {
    const { wa } = services({
      'GET /api/v1/whatsapp/connections/none/flows/keypair': () => json({ detail: 'No key' }, 404),
      'GET /api/v1/whatsapp/connections/broken/flows/keypair': () => json({ detail: 'boom' }, 500),
      'GET /api/v1/whatsapp/connections/ok/flows/keypair': () => json({ uploaded_to_meta_at: '2026-01-01T00:00:00Z', public_key: 'PEM' }),
    });
    await expect(wa.getFlowKeyPair('none')).resolves.toBeUndefined();
    await expect(wa.getFlowKeyPair('broken')).rejects.toMatchObject({ status: 500 });
    await expect(wa.getFlowKeyPair('ok')).resolves.toEqual({ uploadedToMetaAt: '2026-01-01T00:00:00Z' });
  });

  it('sends the documented bodies for consent, Flows and Instagram Login', async () => {
    const { fake, wa, ig } = services({
      'PUT /api/v1/whatsapp/consents': () => ({ status: 204 }),
      'POST /api/v1/whatsapp/connections/w1/flows/f1/publish': () => json({ id: 'f1', name: 'Lead', status: 'published' }),
      'GET /api/v1/instagram/oauth/connect': () => json({ authorization_url: 'http://api.test/authorize?state=s' }),
    });
    await wa.upsertConsent({ customerId: 'c1', purpose: 'marketing', status: 'opted_in', source: 'desktop_campaign_create' });
    await expect(wa.publishFlow('w1', 'f1')).resolves.toEqual({ id: 'f1', name: 'Lead', status: 'published' });
    await expect(ig.connectInstagram()).resolves.toEqual({ authorizationUrl: 'http://api.test/authorize?state=s' });
    expect(fake.calls.map((c) => c.body)).toEqual([{ customer_id: 'c1', purpose: 'marketing', status: 'opted_in', source: 'desktop_campaign_create' }, {}, undefined]);
  });
});
