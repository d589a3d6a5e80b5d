// Starts the real desktop host under WebKitWebDriver, in a throwaway home folder
// whose default web, mail and phone handler is a recorder script.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, By, until, type WebDriver } from 'selenium-webdriver';
import { freePort } from '../support/ports';


export const repoRoot = resolve(import.meta.dirname, '../..');
export const hostBinary = process.env.QUORVIA_HOST_BIN ?? join(repoRoot, 'build/bin/quorvia');

export type HostHome = {
  home: string;
  env: NodeJS.ProcessEnv;
  configFolder: string;
  cacheDb: string;
  opened: () => string[];
  // GDK_GL as each opened program found it ('unset' when it had none).
  openedGlSwitch: () => string[];
  dispose: () => void;
};

export function makeHome(): HostHome {
  const home = mkdtempSync(join(tmpdir(), 'quorvia-home-'));
  const config = join(home, '.config');
  const data = join(home, '.local/share');
  const cache = join(home, '.cache');
  const runtime = join(home, 'run');
  for (const dir of [config, join(data, 'applications'), cache, runtime]) mkdirSync(dir, { recursive: true });
  chmodSync(runtime, 0o700);
  const log = join(home, 'opened.txt');
  const glLog = join(home, 'opened-gl.txt');
  const recorder = join(home, 'record-url.sh');
  writeFileSync(
    recorder,
    `#!/bin/sh\nprintf '%s\\n' "\${GDK_GL-unset}" >> '${glLog}'\nprintf '%s\\n' "$1" >> '${log}'\n`,
  );
  chmodSync(recorder, 0o755);
  writeFileSync(
    join(data, 'applications/recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n',
  );
  const schemes = ['http', 'https', 'mailto', 'tel'];
  writeFileSync(
    join(config, 'mimeapps.list'),
    '[Default Applications]\n' + schemes.map((s) => `x-scheme-handler/${s}=recorder.desktop\n`).join(''),
  );
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: config,
    XDG_DATA_HOME: data,
    XDG_CACHE_HOME: cache,
    XDG_RUNTIME_DIR: runtime,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  };
  return {
    home,
    env,
    configFolder: join(config, 'com.kestrelon.quorvia'),
    cacheDb: join(config, 'com.kestrelon.quorvia', 'cache.db'),
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    openedGlSwitch: () => (existsSync(glLog) ? readFileSync(glLog, 'utf8').split('\n').filter(Boolean) : []),
    // The engine's helper processes (and the accessibility bus they start) may still be
    // writing into this home after the window closes: removal is retried, and a folder they
    // keep filling is left in the temporary directory rather than failing the suite.
    dispose: () => {
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.warn(`left ${home} behind: ${String(error)}`);
      }
    },
  };
}

async function waitForDriver(port: number): Promise<void> {
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

export type HostSession = { driver: WebDriver; stop: () => Promise<void> };

async function openSession(home: HostHome, binary: string): Promise<HostSession> {
  const port = await freePort();
  const webdriver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: home.env,
    stdio: 'ignore',
  });
  const stopDriver = () => webdriver.kill();
  try {
    await waitForDriver(port);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'quorvia',
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      })
      .build();
    // The session is created lazily; a window that fails to come up shows here, not
    // as an obscure error on the test's first command.
    await driver.getSession();
    return {
      driver,
      stop: async () => {
        await driver.quit().catch(() => undefined);
        stopDriver();
      },
    };
  } catch (error) {
    stopDriver();
    throw error;
  }
}

// A loaded machine sometimes fails to hand the new window to the driver in time; that
// is the harness's trouble, not the program's, so it gets another try.
export async function startHost(home: HostHome, binary = hostBinary): Promise<HostSession> {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run under xvfb-run');
  let lastError: unknown;
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    try {
      return await openSession(home, binary);
    } catch (error) {
      lastError = error;
      console.warn(`host session attempt ${attempt} failed: ${String(error)}`);
    }
  }
  throw lastError;
}

export async function waitFor<T>(probe: () => T | Promise<T>, timeoutMs = 8000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: T = await probe();
  while (!last && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
    last = await probe();
  }
  return last;
}

// Sends one bridge message from the page and answers {ok, value} or {ok: false, error}.
export async function bridgeCall(
  driver: WebDriver,
  cmd: string,
  args: Record<string, unknown>,
): Promise<{ ok: boolean; value?: unknown; error?: string }> {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     window.webkit.messageHandlers.quorvia
       .postMessage(JSON.stringify({ id: 1, cmd, args }))
       .then((text) => done({ ok: true, value: JSON.parse(text) }), (e) => done({ ok: false, error: String(e.message) }));`,
    cmd,
    args,
  );
}

export const serverBinary = process.env.QUORVIA_SERVER_BIN ?? join(repoRoot, 'build/server/quorvia-server');
export const demoData = join(repoRoot, 'server/demo/data');
// The interface in the binary was built against this origin: the one make passed to the build,
// else the default in package.json.
export const apiOrigin =
  process.env.QUORVIA_API_ORIGIN?.trim() ||
  (JSON.parse(readFileSync(join(repoRoot, 'package.json'), 'utf8')) as { config: { apiOrigin: string } }).config.apiOrigin;

export type LocalServer = { origin: string; dbFile: string; stop: () => Promise<void>; start: () => Promise<void> };

// The local workspace server on its build-time port, over a throwaway database that
// survives stop/start so a test can take the server away and bring it back. A benchmark
// passes its own (larger) demo data and the time seeding it may take.
export async function startServer(dir: string, options: { demo?: string; startMs?: number } = {}): Promise<LocalServer> {
  const demo = options.demo ?? demoData;
  const dbFile = join(dir, 'server.db');
  let child: ChildProcess | undefined;
  const start = async () => {
    const port = new URL(apiOrigin).port;
    child = spawn(serverBinary, ['--port', port, '--db', dbFile, '--demo-data', demo, '--origins', 'quorvia://app'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    await new Promise<void>((done, failed) => {
      let seen = '';
      const timer = setTimeout(() => failed(new Error(`server did not start: ${seen}`)), options.startMs ?? 20_000);
      const onData = (chunk: Buffer) => {
        seen += chunk.toString();
        if (seen.includes('listening on')) {
          clearTimeout(timer);
          done();
        }
      };
      child?.stdout?.on('data', onData);
      child?.stderr?.on('data', onData);
      child?.once('exit', (code) => {
        clearTimeout(timer);
        failed(new Error(`server exited with ${code}: ${seen}`));
      });
    });
  };
  const stop = async () => {
    if (!child || child.exitCode !== null) return;
    const exited = new Promise((done) => child?.once('exit', done));
    child.kill('SIGTERM');
    await exited;
  };
  await start();
  return { origin: apiOrigin, dbFile, start, stop };
}

// A second client of the local server, standing in for "someone else" and for checks.
export async function apiLogin(email: string, password: string, slug: string): Promise<string> {
  const res = await fetch(`${apiOrigin}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, organization_slug: slug, remember_me: false }),
  });
  const body = (await res.json()) as { access_token?: string };
  if (!res.ok || !body.access_token) throw new Error(`login failed: ${res.status}`);
  return body.access_token;
}

export async function api<T>(token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${apiOrigin}/api/v1${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return (res.status === 204 ? undefined : await res.json()) as T;
}

// Moves the interface to another route without reloading the page (a reload would
// restart the session).
export async function goTo(driver: WebDriver, path: string): Promise<void> {
  await driver.executeScript(
    `history.pushState({}, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate'));`,
    path,
  );
}

export type Account = { email: string; password: string; slug: string };

const pathOf = async (driver: WebDriver) => new URL(await driver.getCurrentUrl()).pathname;

// Signs in through the dialog. The interface first redirects away from /index.html, which
// remounts the dialog, so the fields are looked up only once that has happened.
export async function signIn(driver: WebDriver, who: Account, keepSignedIn: boolean): Promise<void> {
  await driver.wait(async () => ['/', '/login'].includes(await pathOf(driver)), 15_000);
  if ((await pathOf(driver)) === '/') {
    await driver.wait(until.elementLocated(By.css('.welcome button.btn-primary')), 10_000).click();
  }
  const field = (css: string) => driver.wait(until.elementLocated(By.css(css)), 10_000);
  await (await field('input[autocomplete="username"]')).sendKeys(who.email);
  await (await field('input[type="password"]')).sendKeys(who.password);
  await (await field('input[autocomplete="organization"]')).sendKeys(who.slug);
  const keep = await field('.signin-form button[role="checkbox"]');
  if ((await keep.getAttribute('aria-checked')) !== String(keepSignedIn)) await keep.click();
  await (await field('.signin-form button[type="submit"]')).click();
  await driver.wait(async () => (await pathOf(driver)) === '/app/dashboard', 15_000);
  // The launch plan greets the first sign-in of a run and opens with the frame; close it.
  await driver.wait(until.elementLocated(By.css('[aria-label^="User menu for"]')), 10_000);
  await closeLaunchPlan(driver);
}

// The launch plan greets the first signed-in frame of a run (a restored session too) and
// covers the frame until closed.
async function closeLaunchPlan(driver: WebDriver): Promise<void> {
  const plan = await driver.findElements(By.css('[aria-label="Close setup guide"]'));
  if (plan[0]) {
    await plan[0].click();
    await driver.wait(async () => (await driver.findElements(By.css('[aria-label="Close setup guide"]'))).length === 0, 5_000);
  }
}

export async function signOut(driver: WebDriver): Promise<void> {
  const menu = await driver.wait(until.elementLocated(By.css('[aria-label^="User menu for"]')), 10_000);
  await closeLaunchPlan(driver);
  await menu.click();
  await driver.wait(until.elementLocated(By.xpath("//*[@role='menuitem'][contains(., 'Log out')]")), 5_000).click();
  await driver.wait(async () => (await pathOf(driver)) === '/login', 10_000);
}

// Counts the offline queue's replay passes the page finishes from now on, so a test can wait
// for a pass to have run instead of sleeping. Survives in-app navigation, not a reload.
export async function countReplays(driver: WebDriver): Promise<() => Promise<number>> {
  await driver.executeScript(`
    if (window.__replays === undefined) {
      window.__replays = 0;
      window.addEventListener('quorvia:replay-done', () => { window.__replays += 1; });
    }`);
  return async () => Number(await driver.executeScript('return window.__replays'));
}
