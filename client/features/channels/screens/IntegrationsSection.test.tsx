import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, type FakeRoute } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { IntegrationsSection } from './IntegrationsSection';

const WA = '/api/v1/whatsapp/connections';
const IG = '/api/v1/instagram/connections';

const wa = (id: string, status: string, over: Record<string, unknown> = {}) => ({
  id,
  display_name: `Line ${id}`,
  environment: 'test',
  status,
  waba_id: '111',
  phone_number_id: '222',
  phone_number: '+254 700',
  has_access_token: false,
  ...over,
});

function serve(extra: Record<string, FakeRoute> = {}, waList: unknown[] = [], igList: unknown[] = []) {
  return serveApi({
    [`GET ${WA}`]: () => json({ items: waList, total: waList.length }),
    [`GET ${IG}`]: () => json({ items: igList, total: igList.length }),
    ...extra,
  });
}

const at = (url = '/app/settings/integrations') => renderAt(url, { '/app/settings/integrations': <IntegrationsSection /> });
const waPanel = () => screen.getByRole('region', { name: 'WhatsApp connections' });
const igPanel = () => screen.getByRole('region', { name: 'Instagram connections' });
const paths = (fake: ReturnType<typeof serve>) => fake.calls.map((c) => `${c.method} ${c.path}`);

beforeEach(() => signInWith(['settings.view', 'settings.manage_whatsapp'], 'administrator'));
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('Integrations section', () => {
  it('shows the permission state without settings.manage_whatsapp', () => {
    signInWith(['settings.view']);
    serve();
    at();
    expect(screen.getByText('Access restricted')).toBeTruthy();
  });

  it('treats a list of only drafts as empty, in both panels', async () => {
    serve({}, [wa('d1', 'draft')], [{ id: 'i1', display_name: 'IG', status: 'draft' }]);
    at();
    expect(await within(waPanel()).findByText('No WhatsApp channel is connected yet.')).toBeTruthy();
    expect(await within(igPanel()).findByText('No Instagram account is connected yet.')).toBeTruthy();
    expect(within(waPanel()).queryByRole('button', { name: 'Refresh' })).toBeNull();
  });

  it('offers actions by status: a verified connection can be verified again and subscribed', async () => {
    serve({}, [wa('v1', 'verified'), wa('c1', 'configured'), wa('x1', 'weird_state')]);
    at();
    const panel = waPanel();
    expect(await within(panel).findByRole('button', { name: 'Verify Line v1' })).toBeTruthy();
    expect(within(panel).getByRole('button', { name: 'Subscribe Line v1 to webhooks' })).toBeTruthy();
    expect(within(panel).queryByRole('button', { name: 'Subscribe Line c1 to webhooks' })).toBeNull();
    const odd = within(panel).getByRole('listitem', { name: 'Line x1' });
    expect(within(odd).getByText('weird_state')).toBeTruthy();
    expect(within(odd).queryByRole('button')).toBeNull();
  });

  it('saves an existing connection without a token call when the token field is blank', async () => {
    const fake = serve({ [`PATCH ${WA}/c1`]: (c) => json({ ...wa('c1', 'configured'), display_name: (c.body as { display_name: string }).display_name }) }, [wa('c1', 'configured')]);
    at();
    const panel = waPanel();
    await within(panel).findByRole('button', { name: 'Update connection' });
    const name = within(panel).getByLabelText(/Connection name/);
    fireEvent.change(name, { target: { value: '  Renamed line ' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Update connection' }));
    expect(await within(panel).findByRole('heading', { name: 'Renamed line' })).toBeTruthy();
    const patch = fake.calls.find((c) => c.method === 'PATCH');
    expect(patch?.body).toEqual({ display_name: 'Renamed line', waba_id: '111', phone_number_id: '222', phone_number: '+254 700' });
    expect(paths(fake).some((p) => p.endsWith('/token'))).toBe(false);
  });

  it('creates, then updates the identifiers, then stores the trimmed token; a failed token keeps the field and the retry creates nothing new', async () => {
    let tokenFails = true;
    const fake = serve({
      [`POST ${WA}`]: () => json(wa('n1', 'draft', { waba_id: null, phone_number_id: null, phone_number: null, display_name: 'New line' }), 201),
      [`PATCH ${WA}/n1`]: () => json(wa('n1', 'configured', { display_name: 'New line' })),
      [`POST ${WA}/n1/token`]: () => (tokenFails ? json({ detail: 'down' }, 500) : json(wa('n1', 'configured', { display_name: 'New line', has_access_token: true }))),
    });
    at();
    const panel = waPanel();
    await within(panel).findByText('No WhatsApp channel is connected yet.');
    fireEvent.change(within(panel).getByLabelText(/Connection name/), { target: { value: 'New line' } });
    fireEvent.change(within(panel).getByLabelText(/WABA ID/), { target: { value: ' 111 ' } });
    fireEvent.change(within(panel).getByLabelText(/Phone number ID/), { target: { value: '222' } });
    const token = within(panel).getByLabelText('Access token');
    fireEvent.change(token, { target: { value: '  secret-token  ' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Create connection' }));
    expect(await within(panel).findByText('Connection save failed. Check the fields and server configuration.')).toBeTruthy();
    expect((token as HTMLInputElement).value).toBe('  secret-token  ');

    tokenFails = false;
    fireEvent.click(within(panel).getByRole('button', { name: 'Create connection' }));
    expect(await within(panel).findByRole('button', { name: 'Update connection' })).toBeTruthy();
    expect((token as HTMLInputElement).value).toBe('');
    expect(within(panel).getByText('Stored server-side')).toBeTruthy();
    expect(paths(fake).filter((p) => p === `POST ${WA}`)).toHaveLength(1);
    const bodies = fake.calls.filter((c) => c.method !== 'GET').map((c) => c.body);
    expect(bodies.slice(0, 3)).toEqual([{ display_name: 'New line', environment: 'test' }, { waba_id: '111', phone_number_id: '222', phone_number: '' }, { access_token: 'secret-token' }]);
  });

  it('keeps the empty form on Refresh after New connection', async () => {
    serve({}, [wa('c1', 'configured')]);
    at();
    const panel = waPanel();
    await within(panel).findByRole('button', { name: 'Update connection' });
    fireEvent.click(within(panel).getByRole('button', { name: 'New connection' }));
    fireEvent.click(within(panel).getByRole('button', { name: 'Refresh' }));
    await within(panel).findByRole('button', { name: 'Refresh' });
    expect((within(panel).getByLabelText(/Connection name/) as HTMLInputElement).value).toBe('');
    expect(within(panel).getByRole('button', { name: 'Create connection' })).toBeTruthy();
  });

  it('reports a refusal kept on the record as a failed verification', async () => {
    serve({ [`POST ${WA}/c1/verify`]: () => json(wa('c1', 'error', { last_error_code: '190', last_error_detail: 'Invalid OAuth access token.' })) }, [wa('c1', 'configured')]);
    at();
    const panel = waPanel();
    fireEvent.click(await within(panel).findByRole('button', { name: 'Verify Line c1' }));
    expect(await within(panel).findByText('Verification failed. Check the WABA ID and access token.')).toBeTruthy();
    expect(within(panel).getByText('190: Invalid OAuth access token.')).toBeTruthy();
  });

  it('syncs templates and lists Flows with the key pair of active connections', async () => {
    const fake = serve(
      {
        [`POST ${WA}/a1/templates/sync`]: () => ({ status: 204 }),
        [`GET ${WA}/a1/templates`]: () => json({ items: [1, 2, 3, 4, 5].map((i) => ({ id: `t${i}`, name: `tpl_${i}`, language: 'en', category: 'UTILITY', body_text: `Body ${i}` })) }),
        [`GET ${WA}/a1/flows`]: () => json({ items: [{ id: 'f1', name: 'Lead form', status: 'draft' }] }),
        [`GET ${WA}/a1/flows/keypair`]: () => json({ detail: 'none' }, 404),
        [`POST ${WA}/a1/flows/keypair`]: () => json({ uploaded_to_meta_at: null }),
        [`POST ${WA}/a1/flows/f1/publish`]: () => json({ detail: 'no key' }, 409),
      },
      [wa('a1', 'active')],
    );
    at();
    const panel = waPanel();
    expect(await within(panel).findByText('0 synced text templates')).toBeTruthy();
    fireEvent.click(within(panel).getByRole('button', { name: 'Sync templates for Line a1' }));
    expect(await within(panel).findByText('5 synced text templates')).toBeTruthy();
    expect(within(panel).getAllByText(/^tpl_/)).toHaveLength(4);
    expect(paths(fake)).toContain(`GET ${WA}/a1/templates?supported_only=true`);

    fireEvent.click(await within(panel).findByRole('button', { name: 'Generate encryption keypair' }));
    expect(await within(panel).findByText('Keypair generated. Not yet uploaded to Meta.')).toBeTruthy();
    fireEvent.click(within(panel).getByRole('button', { name: 'Publish Lead form' }));
    expect(await within(panel).findByText('Flow publish failed. A keypair must be generated and uploaded to Meta first.')).toBeTruthy();
  });

  it('sends the Instagram environment with the changes of an existing connection', async () => {
    const ig = { id: 'i1', display_name: 'Shop IG', environment: 'production', status: 'active', ig_user_id: '1784', ig_username: 'shop', has_access_token: true };
    const fake = serve({ [`PATCH ${IG}/i1`]: (c) => json({ ...ig, ...(c.body as object), status: 'configured' }) }, [], [ig]);
    at();
    const panel = igPanel();
    fireEvent.click(await within(panel).findByRole('button', { name: 'Edit' }));
    expect((within(panel).getByLabelText('Access token') as HTMLInputElement).placeholder).toBe('Stored server-side - leave blank to keep');
    fireEvent.change(within(panel).getByLabelText('Environment'), { target: { value: 'test' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Save changes' }));
    expect(await within(panel).findByRole('button', { name: 'Verify Shop IG' })).toBeTruthy();
    expect(fake.calls.find((c) => c.method === 'PATCH')?.body).toEqual({ display_name: 'Shop IG', environment: 'test', ig_user_id: '1784', ig_username: 'shop' });
  });

  it('opens Instagram Login in the browser and says so', async () => {
    const opened = vi.fn();
    vi.stubGlobal('open', opened);
    serve({ 'GET /api/v1/instagram/oauth/connect': () => json({ authorization_url: 'http://127.0.0.1:8787/api/v1/instagram/oauth/authorize?state=s1' }) });
    at();
    fireEvent.click(within(igPanel()).getByRole('button', { name: 'Connect Instagram' }));
    expect(await screen.findByText('Instagram Login opened in your default browser. Return here after completing it.')).toBeTruthy();
    expect(opened).toHaveBeenCalledWith('http://127.0.0.1:8787/api/v1/instagram/oauth/authorize?state=s1', '_blank', 'noopener');
  });

  it('says when Instagram Login cannot start', async () => {
    serve({ 'GET /api/v1/instagram/oauth/connect': () => json({ detail: 'not configured' }, 503) });
    at();
    fireEvent.click(within(igPanel()).getByRole('button', { name: 'Connect Instagram' }));
    expect(await screen.findByText('Instagram Login could not be started. Check the server OAuth configuration.')).toBeTruthy();
  });

  it.each([
    ['?tab=x&instagram_oauth=error&reason=timeout', 'Instagram Login did not complete (oauth failed).', '/app/settings/integrations?tab=x'],
    ['?instagram_oauth=success&connection_id=i9', 'Instagram connected successfully. Review the connection below.', '/app/settings/integrations'],
  ])('reads the login return %s, removes it from the address and says what happened', async (query, notice, address) => {
    let listed = 0;
    serve({ [`GET ${IG}`]: () => json({ items: listed++ > 0 ? [{ id: 'i9', display_name: 'Shop IG', status: 'verified', environment: 'production' }] : [] }) });
    at(`/app/settings/integrations${query}`);
    expect(await screen.findByText(notice)).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('location').textContent).toBe(address));
    if (query.includes('success')) expect(await within(igPanel()).findByRole('button', { name: 'Activate Shop IG' })).toBeTruthy();
  });
});
