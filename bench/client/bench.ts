// Client figures for the customer list against the local server with many customers:
//   open    navigating to /app/customers (loads the list) until the rows are painted
//   reload  a click on "Include archived" (loadCustomers, nothing else) until the rows are painted
//   search  a keypress in the search field until the filtered rows are painted (includes the
//           field's 300 ms debounce)
// Each sample is timed inside the page: performance.now() at the trigger event, and a
// MutationObserver that waits, once the list request made after the trigger has answered, for
// the count and the rows to be on screen, then the next frame plus a task, so the sample ends
// after that frame is painted.
// Usage: npx tsx bench/client/bench.ts (bench/client/run.sh sets the environment).
import { chromium, type Page } from '@playwright/test';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../../e2e/support/ports';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const RUNS = Number(process.env.RUNS ?? 20);
const SEED_CUSTOMERS = Number(process.env.SEED_CUSTOMERS ?? 10000);
const serverBinary =
  process.env.QUORVIA_SERVER_BIN ??
  [path.join(repo, 'build/server/quorvia-server'), path.join(repo, 'build-server/server/quorvia-server')].find(existsSync);

type DemoMember = { email: string; password: string; role: string };
type DemoWorkspace = { slug: string; members: DemoMember[] };

function ownerAccount() {
  const demo = JSON.parse(readFileSync(path.join(repo, 'server/demo/data/workspaces.json'), 'utf8')) as { workspaces: DemoWorkspace[] };
  const workspace = demo.workspaces[0];
  const owner = workspace?.members.find((m) => m.role === 'owner');
  if (!workspace || !owner) throw new Error('the demo data has no first workspace owner');
  return { ...owner, slug: workspace.slug };
}

async function waitFor(what: string, child: ChildProcess, ready: () => Promise<boolean>, ms = 120_000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`${what} did not start`);
}

function percentiles(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  return { p50: at(0.5), p99: at(0.99), min: sorted[0] ?? 0, n: sorted.length };
}

function print(label: string, samples: number[]) {
  const t = percentiles(samples);
  console.log(`${label.padEnd(60)} p50 ${t.p50.toFixed(1).padStart(7)} ms   p99 ${t.p99.toFixed(1).padStart(7)} ms   min ${t.min.toFixed(1).padStart(7)} ms   (n=${t.n})`);
}

// Installed in the page: arm(triggerEvent) starts watching; the returned promise gives the
// milliseconds from the trigger event to the frame after the rows came back.
const PAGE_HELPERS = `
window.__listAnsweredAt = 0;
const plainFetch = window.fetch.bind(window);
window.__listRequests = [];
window.fetch = async (...args) => {
  const url = String(args[0] instanceof Request ? args[0].url : args[0]);
  if (/customers/.test(url)) window.__listRequests.push(Math.round(performance.now()) + ' ' + url);
  const response = await plainFetch(...args);
  if (/\\/api\\/v1\\/customers\\?/.test(url)) window.__listAnsweredAt = performance.now();
  return response;
};
window.__benchArm = (triggerEvent, target) => {
  let t0;
  const el = target ? document.querySelector(target) : window;
  const onTrigger = () => { if (t0 === undefined) t0 = performance.now(); };
  el.addEventListener(triggerEvent, onTrigger, { capture: true, once: true });
  window.__benchStart = () => onTrigger();
  window.__benchDone = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      observer.disconnect();
      settledAlready = true;
      reject(new Error('rows not painted within 15 s: ' + document.querySelector('.customer-count')?.textContent + ' at ' + location.href + ', list answered ' + (window.__listAnsweredAt < t0 ? 'before' : 'after') + ' the trigger; t0 ' + Math.round(t0) + ' requests ' + window.__listRequests.slice(-4).join(' | ')));
    }, 15000);
    // Done once a list answer that came after the trigger is on screen: count shown, rows in.
    let settledAlready = false;
    const check = () => {
      if (settledAlready || t0 === undefined || window.__listAnsweredAt < t0) return;
      const count = document.querySelector('.customer-count')?.textContent ?? '';
      if (!/^\\d+ customers?$/.test(count)) return;
      const table = document.querySelector('table[aria-rowcount]');
      if (!table || table.querySelectorAll('tbody tr').length === 0) return;
      settledAlready = true;
      observer.disconnect();
      clearTimeout(timer);
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    // An answer that changes nothing on screen brings no mutation; look once a frame as well.
    const poll = () => { check(); if (!settledAlready) requestAnimationFrame(poll); };
    requestAnimationFrame(poll);
  });
};`;

async function signIn(page: Page) {
  const account = ownerAccount();
  await page.goto('/login');
  await page.getByLabel('Work email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByLabel('Workspace URL').fill(account.slug);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL(/\/app\/dashboard$/);
}

async function settled(page: Page) {
  await page.getByText(/^\d+ customers?$/).waitFor();
  await page.locator('table[aria-rowcount] tbody tr').first().waitFor();
}

async function measureOpen(page: Page): Promise<number[]> {
  const out: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    await page.getByRole('link', { name: /^Dashboard/ }).click();
    // The dashboard must be on screen, else the list screen was never left and is not reopened.
    await page.getByRole('main', { name: 'Dashboard workspace' }).waitFor();
    await page.locator('table[aria-rowcount]').waitFor({ state: 'detached' });
    await page.evaluate(() => (window as unknown as { __benchArm: (e: string) => void }).__benchArm('bench-start'));
    await page.evaluate(() => {
      (window as unknown as { __benchStart: () => void }).__benchStart();
      window.history.pushState({}, '', '/app/customers');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    out.push(await page.evaluate(() => (window as unknown as { __benchDone: Promise<number> }).__benchDone));
  }
  return out;
}

async function measureReload(page: Page): Promise<number[]> {
  const out: number[] = [];
  const box = page.getByRole('checkbox', { name: 'Include archived' });
  for (let i = 0; i < RUNS; i++) {
    await settled(page);
    await page.evaluate(() => (window as unknown as { __benchArm: (e: string, t: string) => void }).__benchArm('click', '.customer-archived-toggle input'));
    await box.click();
    out.push(await page.evaluate(() => (window as unknown as { __benchDone: Promise<number> }).__benchDone));
  }
  return out;
}

async function measureSearch(page: Page): Promise<number[]> {
  const out: number[] = [];
  const field = page.getByRole('searchbox', { name: 'Search customers' });
  const words = ['Wanjiru', 'Otieno', 'Halima', 'Kamau', 'Chebet'];
  for (let i = 0; i < RUNS; i++) {
    const word = words[i % words.length] ?? 'Wanjiru';
    // Type all but the last letter and let that search finish first.
    await field.fill(word.slice(0, -1));
    await page.waitForURL((url) => url.searchParams.get('q') === word.slice(0, -1));
    await settled(page);
    await page.evaluate(() => (window as unknown as { __benchArm: (e: string, t: string) => void }).__benchArm('keydown', 'input[type="search"]'));
    await field.press(word.slice(-1));
    out.push(await page.evaluate(() => (window as unknown as { __benchDone: Promise<number> }).__benchDone));
    await page.waitForURL((url) => url.searchParams.get('q') === word);
  }
  return out;
}

async function main() {
  if (!serverBinary || !existsSync(serverBinary)) throw new Error('Build the local server first (build/server/quorvia-server).');
  const [apiPort, webPort] = [await freePort(), await freePort()];
  const apiOrigin = `http://127.0.0.1:${apiPort}`;
  const webOrigin = `http://127.0.0.1:${webPort}`;
  const work = mkdtempSync(path.join(tmpdir(), 'quorvia-bench-client-'));
  const dist = path.join(work, 'web-dist');
  const children: ChildProcess[] = [];
  const stop = () => children.forEach((c) => c.exitCode === null && c.kill('SIGTERM'));
  try {
    const server = spawn(
      serverBinary,
      ['--port', String(apiPort), '--db', path.join(work, 'server.db'), '--demo-data', path.join(repo, 'server/demo/data'),
        '--seed-customers', String(SEED_CUSTOMERS), '--origins', webOrigin],
      { cwd: repo, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    children.push(server);
    let serverOut = '';
    server.stdout?.on('data', (d: Buffer) => (serverOut += d.toString()));
    // Request lines go to stderr: drained, or a full pipe would stall the server.
    server.stderr?.resume();
    const built = spawnSync(
      'npx',
      ['vite', 'build', '--config', 'client/vite.config.ts', '--outDir', dist, '--emptyOutDir', '--logLevel', 'warn', '--bypass-lock'],
      { cwd: repo, env: { ...process.env, QUORVIA_API_ORIGIN: apiOrigin }, stdio: 'inherit' },
    );
    if (built.status !== 0) throw new Error('building the interface failed');
    // exec, so the SIGTERM below reaches vite itself rather than only the npx wrapper.
    const preview = spawn(
      'sh',
      ['-c', `exec node_modules/.bin/vite preview --config client/vite.config.ts --outDir "${dist}" --host 127.0.0.1 --port ${webPort} --strictPort --bypass-lock`],
      { cwd: repo, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    children.push(preview);
    preview.stdout?.resume();
    preview.stderr?.resume();
    await waitFor('quorvia-server', server, async () => /listening on/.test(serverOut));
    await waitFor('vite preview', preview, () => fetch(`${webOrigin}/`).then((r) => r.ok, () => false));

    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
    });
    try {
      const context = await browser.newContext({ baseURL: webOrigin, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(PAGE_HELPERS);
      // Measured as a returning user: the launch plan greets only the run's first sign-in.
      await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
      const page = await context.newPage();
      await signIn(page);
      // One untimed visit warms the route and the server's page cache.
      await page.getByRole('link', { name: /^Customers/ }).click();
      await settled(page);
      const total = await page.getByText(/^\d+ customers?$/).textContent();

      console.log(`client figures: ${total} in the list (${SEED_CUSTOMERS} generated), headless Chromium, ${RUNS} runs each`);
      print('open /app/customers -> rows painted', await measureOpen(page));
      print('loadCustomers ("Include archived") -> rows painted', await measureReload(page));
      print('search keypress -> filtered rows painted (300 ms debounce)', await measureSearch(page));
    } finally {
      await browser.close();
    }
  } finally {
    stop();
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
