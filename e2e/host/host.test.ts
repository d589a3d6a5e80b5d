import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import Database from 'better-sqlite3';
import { Key, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bridgeCall, hostBinary, makeHome, startHost, waitFor, type HostHome, type HostSession } from './harness';

let home: HostHome;
let session: HostSession;
let driver: WebDriver;
let binaryDir: string;
let pageUrl: string;

beforeAll(async () => {
  home = makeHome();
  // Run a copy far from the source tree: everything it shows must come from the binary.
  binaryDir = mkdtempSync(join(tmpdir(), 'quorvia-bin-'));
  const binary = join(binaryDir, 'quorvia');
  copyFileSync(hostBinary, binary);
  execFileSync('chmod', ['+x', binary]);
  session = await startHost(home, binary);
  driver = session.driver;
  await waitFor(() => driver.executeScript('return document.readyState === "complete"'));
  // Signed out with no server, the interface settles on the sign-in dialog; close it so
  // the test links below are not behind a modal.
  await waitFor(() => driver.executeScript('return !!document.querySelector("[role=dialog]")'), 15_000);
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(() => driver.executeScript('return !document.querySelector("[role=dialog]")'));
  pageUrl = await driver.getCurrentUrl();
});

afterAll(async () => {
  await session?.stop();
  home?.dispose();
  if (binaryDir) rmSync(binaryDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

async function resetPage(): Promise<void> {
  await driver.executeScript(
    `document.querySelectorAll('[data-e2e]').forEach((n) => n.remove());
     history.replaceState(history.state, '', arguments[0]);
     const box = document.createElement('div');
     box.id = 'e2e-links'; box.dataset.e2e = '1';
     box.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff;pointer-events:auto';
     document.documentElement.append(box);`,
    pageUrl,
  );
}

async function addLink(id: string, href: string, target?: string): Promise<void> {
  await driver.executeScript(
    `const a = document.createElement('a');
     a.id = arguments[0]; a.href = arguments[1]; a.textContent = arguments[0];
     a.dataset.e2e = '1'; a.style.display = 'block'; a.style.padding = '8px';
     if (arguments[2]) a.target = arguments[2];
     document.getElementById('e2e-links').append(a);`,
    id,
    href,
    target ?? '',
  );
}

// Links are handled in the order they are clicked, so once a sentinel link clicked after an
// action has reached the recorder, that action has been dealt with too. Answers what was
// handed over meanwhile, the sentinel left out.
let sentinels = 0;
async function barrier(before: number): Promise<string[]> {
  sentinels += 1;
  const url = `https://example.test/sentinel-${sentinels}`;
  await addLink(`sentinel-${sentinels}`, url, '_blank');
  await driver.findElement({ id: `sentinel-${sentinels}` }).click();
  await waitFor(() => home.opened().includes(url));
  return home.opened().slice(before).filter((u) => u !== url);
}

// The environment of this home's running engine processes of the given kind.
function engineEnvironments(kind: string): Map<string, string>[] {
  const found: Map<string, string>[] = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(kind)) continue;
      const pairs = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
      const env = new Map(pairs.map((p) => [p.slice(0, p.indexOf('=')), p.slice(p.indexOf('=') + 1)]));
      if (env.get('HOME') === home.home) found.push(env);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// The icon sizes on the windows named Quorvia (the main window; the toolkit's leader
// window has the name but no icon).
function windowIconSizes(): string[] {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { env: home.env, encoding: 'utf8' }).stdout ?? '';
  const ids = tree
    .split('\n')
    .filter((line) => line.includes('"Quorvia"'))
    .map((line) => line.trim().split(/\s+/)[0] ?? '');
  for (const id of ids) {
    const icon = spawnSync('xprop', ['-id', id, '_NET_WM_ICON'], { env: home.env, encoding: 'utf8' }).stdout ?? '';
    const sizes = [...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
    if (sizes.length) return sizes;
  }
  return [];
}

describe('main window', () => {
  it('has the product title, its size and a 960 × 600 floor', async () => {
    expect(await driver.getTitle()).toBe('Quorvia');
    const initial = await driver.manage().window().getRect();
    expect([initial.width, initial.height]).toEqual([1440, 900]);
    await driver.manage().window().setRect({ width: 700, height: 400 });
    const shrunk = await waitFor(async () => {
      const r = await driver.manage().window().getRect();
      return r.width < 1440 ? r : null;
    });
    expect(shrunk?.width).toBe(960);
    expect(shrunk?.height).toBe(600);
    await driver.manage().window().setRect({ width: 1440, height: 900 });
  });

  it('carries its icon at the sizes window lists use, not the 1024 px original', async () => {
    const sizes = await waitFor(() => (windowIconSizes().length ? windowIconSizes() : null));
    expect(sizes).toEqual(['16x16', '24x24', '32x32', '48x48', '64x64', '128x128']);
  });

  it('serves the interface from memory with MIME types and a content policy', async () => {
    expect(pageUrl.startsWith('quorvia://app/')).toBe(true);
    expect(await driver.executeScript('return !!document.getElementById("root")?.children.length')).toBe(true);
    const heads = (await driver.executeAsyncScript(`
      const done = arguments[0];
      const scripts = [...document.querySelectorAll('script[type=module]')].map((s) => s.src);
      Promise.all(['/index.html', scripts[0], '/mark.svg', '/nope.js'].map((u) => fetch(u).then((r) => ({
        status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') }))))
        .then(done, (e) => done(String(e)));`)) as { status: number; type: string; csp: string }[];
    expect(heads.map((h) => [h.status, h.type])).toEqual([
      [200, 'text/html; charset=utf-8'],
      [200, 'text/javascript; charset=utf-8'],
      [200, 'image/svg+xml'],
      [404, 'text/plain; charset=utf-8'],
    ]);
    expect(heads[0]?.csp).toContain("script-src 'self'");
    expect(heads[0]?.csp).toMatch(/connect-src 'self' http:\/\/127\.0\.0\.1:\d+/);
  });
});

describe('SQL bridge from the page', () => {
  it('loads cache.db and selects from both tables', async () => {
    const loaded = await bridgeCall(driver, 'sql_load', { url: 'sqlite:cache.db' });
    expect(loaded).toEqual({ ok: true, value: 'sqlite:cache.db' });
    const insert = await bridgeCall(driver, 'sql_execute', {
      db: 'sqlite:cache.db',
      query: 'INSERT INTO cache_entries (entity_type, cache_key, payload_json, cached_at) VALUES (?, ?, ?, ?)',
      values: ['customers', 'acct-1', '{"items":[]}', 1700000000000],
    });
    expect(insert).toEqual({ ok: true, value: { rowsAffected: 1, lastInsertId: 1 } });
    const cache = await bridgeCall(driver, 'sql_select', {
      db: 'sqlite:cache.db',
      query: 'SELECT * FROM cache_entries',
      values: [],
    });
    expect(cache.value).toEqual([
      { entity_type: 'customers', cache_key: 'acct-1', payload_json: '{"items":[]}', cached_at: 1700000000000 },
    ]);
    const queue = await bridgeCall(driver, 'sql_select', {
      db: 'sqlite:cache.db',
      query: 'SELECT * FROM offline_mutation_queue',
      values: [],
    });
    expect(queue).toEqual({ ok: true, value: [] });
    // The row is in the real file, in the per-user folder named after the application.
    const db = new Database(home.cacheDb, { readonly: true });
    expect(db.prepare('SELECT cache_key FROM cache_entries').all()).toEqual([{ cache_key: 'acct-1' }]);
    db.close();
  });

  it('answers bad messages with errors and keeps running', async () => {
    const answers = await driver.executeAsyncScript(`
      const done = arguments[0];
      const h = window.webkit.messageHandlers.quorvia;
      const tries = ['not json', 42, JSON.stringify({ id: 1, cmd: 'sql_load', args: { url: 'sqlite:../x.db' } }),
        JSON.stringify({ id: 1, cmd: 'sql_execute', args: { db: 'sqlite:cache.db', query: "ATTACH 'x.db' AS x", values: [] } })];
      Promise.all(tries.map((m) => h.postMessage(m).then(() => 'ok', (e) => 'error: ' + e.message))).then(done);`);
    expect(answers).toEqual([
      'error: malformed message: expected a JSON object',
      'error: malformed message: expected JSON text',
      'error: unknown database: only sqlite:cache.db can be loaded',
      'error: not authorized',
    ]);
    expect(await bridgeCall(driver, 'sql_select', { db: 'sqlite:cache.db', query: 'SELECT 1 AS one', values: [] })).toEqual({
      ok: true,
      value: [{ one: 1 }],
    });
  });
});

describe('links and the URL opener', () => {
  it('hands a target "_blank" https link to the system and stays put', async () => {
    await resetPage();
    await addLink('blank', 'https://example.test/blank', '_blank');
    await driver.findElement({ id: 'blank' }).click();
    expect(await waitFor(() => home.opened().includes('https://example.test/blank'))).toBe(true);
    expect(await driver.getCurrentUrl()).toBe(pageUrl);
    expect((await driver.getAllWindowHandles()).length).toBe(1);
  });

  it('hands over a Ctrl+click and a Shift+click on a plain https link', async () => {
    await resetPage();
    await addLink('ctrl', 'https://example.test/ctrl');
    await addLink('shift', 'https://example.test/shift');
    const actions = driver.actions();
    await actions.keyDown(Key.CONTROL).click(driver.findElement({ id: 'ctrl' })).keyUp(Key.CONTROL).perform();
    await driver.actions().keyDown(Key.SHIFT).click(driver.findElement({ id: 'shift' })).keyUp(Key.SHIFT).perform();
    expect(await waitFor(() => home.opened().includes('https://example.test/shift'))).toBe(true);
    expect(home.opened()).toContain('https://example.test/ctrl');
    expect(await driver.getCurrentUrl()).toBe(pageUrl);
  });

  it('leaves a plain in-app link to the interface', async () => {
    await resetPage();
    await addLink('plain', `${new URL(pageUrl).pathname}#section`);
    const before = home.opened().length;
    await driver.findElement({ id: 'plain' }).click();
    expect(await waitFor(async () => (await driver.getCurrentUrl()).endsWith('#section'))).toBe(true);
    expect(await barrier(before)).toEqual([]);
  });

  it('does not hand over file: links, and refuses an ftp open', async () => {
    await resetPage();
    await addLink('file', 'file:///etc/hostname', '_blank');
    const before = home.opened().length;
    await driver.findElement({ id: 'file' }).click();
    expect(await barrier(before)).toEqual([]);
    expect(await driver.getCurrentUrl()).toBe(pageUrl);
    const ftp = await bridgeCall(driver, 'open_url', { url: 'ftp://example.test/file' });
    expect(ftp.ok).toBe(false);
    expect(ftp.error).toContain('refused');
  });

  // Painting in software, the window tells the toolkit to leave GL alone, and the engine's
  // web processes inherit that; a program a link opens must start with its own settings.
  it.skipIf(existsSync('/dev/dri'))('keeps the GL switch of the engine out of the programs links open', async () => {
    const engines = engineEnvironments('WebKitWebProcess');
    expect(engines.length).toBeGreaterThan(0);
    expect(engines.map((env) => env.get('GDK_GL'))).toEqual(engines.map(() => 'disable'));
    await resetPage();
    await addLink('gl', 'https://example.test/gl', '_blank');
    await driver.findElement({ id: 'gl' }).click();
    expect(await waitFor(() => home.opened().includes('https://example.test/gl'))).toBe(true);
    expect(home.openedGlSwitch().length).toBeGreaterThan(0);
    expect(new Set(home.openedGlSwitch())).toEqual(new Set(['unset']));
  });

  it('opens window.open and off-origin navigations outside the window', async () => {
    await resetPage();
    // window.open needs a user gesture; without one the engine blocks it outright.
    await driver.executeScript(`
      const b = document.createElement('button');
      b.id = 'popup'; b.textContent = 'popup'; b.dataset.e2e = '1';
      b.addEventListener('click', () => window.open('https://example.test/popup', '_blank'));
      document.getElementById('e2e-links').append(b);`);
    await driver.findElement({ id: 'popup' }).click();
    expect(await waitFor(() => home.opened().includes('https://example.test/popup'))).toBe(true);
    await driver.executeScript("location.href = 'https://example.test/away'");
    expect(await waitFor(() => home.opened().includes('https://example.test/away'))).toBe(true);
    const before = home.opened().length;
    await driver.executeScript("location.href = 'file:///etc/hostname'");
    expect(await barrier(before)).toEqual([]);
    expect(await driver.getCurrentUrl()).toBe(pageUrl);
    expect(home.opened()).not.toContain('file:///etc/hostname');
    expect((await driver.getAllWindowHandles()).length).toBe(1);
  });
});

describe('start-up failures', () => {
  it('ends with a failure status and one clear line when there is no display', () => {
    const env = { ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(hostBinary, [], { env, encoding: 'utf8', timeout: 20_000 });
    expect(run.status).toBe(1);
    expect(run.stderr.trim()).toBe('quorvia: no display available: set DISPLAY, or run it under xvfb-run -a');
  });

  it('chooses compositing from the renderer the machine has', () => {
    const env = { ...home.env };
    delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
    const ask = (extra: NodeJS.ProcessEnv) =>
      spawnSync(hostBinary, ['--renderer'], { env: { ...env, ...extra }, encoding: 'utf8', timeout: 20_000 }).stdout.trim();
    if (!existsSync('/dev/dri')) expect(ask({})).toBe('compositing off: no GPU render node: software rendering');
    expect(ask({ LIBGL_ALWAYS_SOFTWARE: '1' })).toBe('compositing off: LIBGL_ALWAYS_SOFTWARE is set');
    expect(ask({ QUORVIA_COMPOSITING: 'on' })).toBe('compositing on: QUORVIA_COMPOSITING=on');
  });

  it('refuses unknown options', () => {
    const run = spawnSync(hostBinary, ['--no-such-flag'], { env: home.env, encoding: 'utf8', timeout: 20_000 });
    expect(run.status).toBe(2);
    expect(run.stderr).toContain('unknown option --no-such-flag');
  });
});
