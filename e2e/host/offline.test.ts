// The road of one change: an edit, the same edit with the server gone, and its replay.
import Database from 'better-sqlite3';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { api, apiLogin, countReplays, goTo, signIn, signOut, type Account, makeHome, startHost, startServer, waitFor, type HostHome, type HostSession, type LocalServer } from './harness';

const agent: Account = { email: 'agent@savanna-goods.example', password: 'Savanna-Agent-2024', slug: 'savanna-goods' };
const manager: Account = { email: 'manager@savanna-goods.example', password: 'Savanna-Manager-2024', slug: 'savanna-goods' };

type WireCustomer = { id: string; version: number; display_name: string; primary_phone: string | null };
type QueueRow = { status: string; idempotency_key: string; entity_id: string; expected_version: number; body_json: string };

let home: HostHome;
let server: LocalServer;
let token: string;

beforeAll(async () => {
  home = makeHome();
  server = await startServer(home.home);
  token = await apiLogin(manager.email, manager.password, manager.slug);
});

afterAll(async () => {
  await server?.stop();
  home?.dispose();
});

function cacheDb<T>(query: string): T[] {
  const db = new Database(home.cacheDb, { readonly: true });
  try {
    return db.prepare(query).all() as T[];
  } finally {
    db.close();
  }
}

const queue = () => cacheDb<QueueRow>('SELECT * FROM offline_mutation_queue ORDER BY created_at');
const customer = (id: string) => api<WireCustomer>(token, 'GET', `/customers/${id}`);

async function bodyText(driver: WebDriver): Promise<string> {
  return driver.executeScript('return document.body.innerText') as Promise<string>;
}

async function waitForText(driver: WebDriver, text: string, timeoutMs = 10_000): Promise<boolean> {
  return waitFor(async () => (await bodyText(driver)).includes(text), timeoutMs);
}

// Leaves and re-enters the list so it loads again. Asked by a script rather than through an
// element handle: the rows are drawn again as the list loads, and a handle taken in
// between goes stale.
async function openCustomers(driver: WebDriver): Promise<void> {
  await goTo(driver, '/app/dashboard');
  await goTo(driver, '/app/customers');
  const listed = await waitFor(() => driver.executeScript<boolean>('return !!document.querySelector("table tbody tr")'), 15_000);
  if (!listed) throw new Error('the customer list did not show a row');
}

// Opens the customer's page from the loaded list and saves a new phone number.
async function editPhone(driver: WebDriver, id: string, phone: string): Promise<void> {
  await goTo(driver, `/app/customers/${id}`);
  const edit = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Edit customer']")), 10_000);
  await edit.click();
  const field = await driver.wait(
    until.elementLocated(By.xpath("//label[normalize-space()='Phone' or starts-with(normalize-space(), 'Phone')]/following::input[1]")),
    5_000,
  );
  // Separate calls: in one call WebKitWebDriver drops the text typed after the chord.
  await field.sendKeys(Key.chord(Key.CONTROL, 'a'));
  await field.sendKeys(Key.BACK_SPACE);
  await field.sendKeys(phone);
  await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Save customer']")), 5_000).click();
}

// The list's first page comes in the server's order, so its first record is on screen.
async function firstListedCustomer(): Promise<string> {
  const page = await api<{ items: WireCustomer[] }>(token, 'GET', '/customers?page=1&page_size=8');
  return page.items[0]!.id;
}

describe('the road of one change in the desktop window', () => {
  let session: HostSession;
  let driver: WebDriver;
  let id: string;

  beforeAll(async () => {
    session = await startHost(home);
    driver = session.driver;
    await signIn(driver, agent, true);
    await openCustomers(driver);
    id = await firstListedCustomer();
  });

  afterAll(async () => {
    await session?.stop();
  });

  it('saves an edit on the server and keeps the reloaded list in cache.db', async () => {
    const before = await customer(id);
    await editPhone(driver, id, '+254700111201');
    expect(await waitForText(driver, 'Customer updated')).toBe(true);
    const after = await customer(id);
    expect(after.primary_phone).toBe('+254700111201');
    expect(after.version).toBe(before.version + 1);
    await openCustomers(driver);
    const cached = await waitFor(() => cacheDb<{ entity_type: string; payload_json: string }>('SELECT entity_type, payload_json FROM cache_entries').find((r) => r.entity_type === 'customers' && r.payload_json.includes('+254700111201')));
    expect(cached).toBeTruthy();
  });

  it('queues the edit while the server is away, then replays it once on "online"', async () => {
    await server.stop();
    await openCustomers(driver);
    expect(await waitForText(driver, "You're offline, showing cached data")).toBe(true);
    const before = await (async () => {
      await server.start();
      const c = await customer(id);
      await server.stop();
      return c;
    })();

    await editPhone(driver, id, '+254700111202');
    expect(await waitForText(driver, 'Customer update queued')).toBe(true);
    const rows = await waitFor(() => (queue().length === 1 ? queue() : null));
    expect(rows?.[0]).toMatchObject({ status: 'pending', entity_id: id, expected_version: before.version });
    expect(JSON.parse(rows![0]!.body_json)).toMatchObject({ primary_phone: '+254700111202' });
    expect(await bodyText(driver)).toContain('+254700111202');

    await server.start();
    await driver.executeScript("window.dispatchEvent(new Event('online'))");
    expect(await waitFor(() => queue().length === 0)).toBe(true);
    const after = await customer(id);
    expect(after.primary_phone).toBe('+254700111202');
    expect(after.version).toBe(before.version + 1);
    // A second "online" sends nothing again.
    const replays = await countReplays(driver);
    const passes = await replays();
    await driver.executeScript("window.dispatchEvent(new Event('online'))");
    expect(await waitFor(async () => (await replays()) > passes)).toBe(true);
    expect((await customer(id)).version).toBe(after.version);

    await openCustomers(driver);
    expect(await waitFor(async () => !(await bodyText(driver)).includes("You're offline"))).toBe(true);
  });

  it('parks a queued edit whose version went stale as "conflict" and applies nothing', async () => {
    await openCustomers(driver);
    await server.stop();
    await editPhone(driver, id, '+254700111203');
    expect(await waitForText(driver, 'Customer update queued')).toBe(true);
    await server.start();
    const current = await customer(id);
    // Someone else edits the record meanwhile.
    const theirs = await api<WireCustomer>(token, 'PATCH', `/customers/${id}`, {
      display_name: current.display_name,
      primary_phone: '+254700111299',
      expected_version: current.version,
    });
    await driver.executeScript("window.dispatchEvent(new Event('online'))");
    const parked = await waitFor(() => queue().find((r) => r.status === 'conflict'));
    expect(parked?.entity_id).toBe(id);
    const after = await customer(id);
    expect(after.primary_phone).toBe('+254700111299');
    expect(after.version).toBe(theirs.version);
  });
});

describe('a queued write across a restart', () => {
  it('is replayed for its own account only', async () => {
    const conflictRows = queue().length;
    let session = await startHost(home);
    let driver = session.driver;
    // The earlier session kept its cookie; sign out so this one does not.
    if (new URL(await driver.getCurrentUrl()).pathname !== '/login') {
      await driver.wait(async () => new URL(await driver.getCurrentUrl()).pathname.startsWith('/app/'), 15_000);
      await signOut(driver);
    }
    await signIn(driver, agent, false);
    await openCustomers(driver);
    const id = await firstListedCustomer();
    await server.stop();
    await editPhone(driver, id, '+254700111204');
    expect(await waitForText(driver, 'Customer update queued')).toBe(true);
    expect(queue().filter((r) => r.status === 'pending')).toHaveLength(1);
    await session.stop();
    await server.start();
    const before = await customer(id);

    session = await startHost(home);
    driver = session.driver;
    const replays = await countReplays(driver);
    await signIn(driver, manager, false);
    // The manager's sign-in runs a pass; it must leave the agent's write alone.
    expect(await waitFor(async () => (await replays()) > 0, 10_000)).toBe(true);
    expect(queue().filter((r) => r.status === 'pending')).toHaveLength(1);
    expect((await customer(id)).version).toBe(before.version);
    await signOut(driver);

    await signIn(driver, agent, false);
    expect(await waitFor(() => queue().length === conflictRows, 10_000)).toBe(true);
    const after = await customer(id);
    expect(after.primary_phone).toBe('+254700111204');
    expect(after.version).toBe(before.version + 1);
    await session.stop();
  });
});
