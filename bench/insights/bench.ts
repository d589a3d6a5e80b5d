// Insight figures with 10,000 customers and 10,000 orders in the first demo workspace:
//   server  GET /api/v1/dashboard/overview (each range) and /api/v1/analytics/overview (7 and
//           30 days), timed from this process over loopback one request at a time
//   client  the command palette: from a key typed in its field to the frame after the results
//           for that text are on screen, with the customer and order lists loaded
// Usage: npx tsx bench/insights/bench.ts (bench/insights/run.sh sets the environment).
import { chromium, type Page } from '@playwright/test';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../../e2e/support/ports';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const RUNS = Number(process.env.RUNS ?? 20);
const CUSTOMERS = Number(process.env.CUSTOMERS ?? 10000);
const ORDERS = Number(process.env.ORDERS ?? 10000);
const serverBinary =
  process.env.QUORVIA_SERVER_BIN ??
  [path.join(repo, 'build/server/quorvia-server'), path.join(repo, 'build-server/server/quorvia-server')].find(existsSync);

type Workspace = Record<string, unknown> & { slug: string; members?: { email: string; password: string; role: string }[] };
const dataDir = path.join(repo, 'server/demo/data');
const readDemo = (file: string) => JSON.parse(readFileSync(path.join(dataDir, file), 'utf8')) as { workspaces: Workspace[] };

/** The shipped demo data with the first workspace grown to the benchmark's size. */
function benchData(dir: string) {
  mkdirSync(dir);
  for (const file of readdirSync(dataDir)) copyFileSync(path.join(dataDir, file), path.join(dir, file));
  const grow = (file: string, key: string, count: number) => {
    const data = readDemo(file);
    const first = data.workspaces[0]!;
    first[key] = { ...(first[key] as object), count };
    writeFileSync(path.join(dir, file), JSON.stringify(data));
  };
  grow('customers.json', 'generated_customers', CUSTOMERS);
  grow('commerce.json', 'generated_orders', ORDERS);
  const first = readDemo('workspaces.json').workspaces[0]!;
  return { ...first.members!.find((m) => m.role === 'owner')!, slug: first.slug };
}

async function waitFor(what: string, child: ChildProcess, ready: () => Promise<boolean>, ms = 600_000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`${what} did not start`);
}

function print(label: string, samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  console.log(`${label.padEnd(52)} p50 ${at(0.5).toFixed(1).padStart(7)} ms   p95 ${at(0.95).toFixed(1).padStart(7)} ms   max ${(sorted.at(-1) ?? 0).toFixed(1).padStart(7)} ms   (n=${sorted.length})`);
}

async function serverFigures(api: string, token: string) {
  const cases: [string, string][] = [
    ['GET /dashboard/overview?range=7d', '/api/v1/dashboard/overview?range=7d'],
    ['GET /dashboard/overview?range=30d', '/api/v1/dashboard/overview?range=30d'],
    ['GET /dashboard/overview?range=90d', '/api/v1/dashboard/overview?range=90d'],
    ['GET /analytics/overview?days=7', '/api/v1/analytics/overview?days=7'],
    ['GET /analytics/overview?days=30', '/api/v1/analytics/overview?days=30'],
  ];
  const headers = { Authorization: `Bearer ${token}` };
  for (const [label, url] of cases) {
    const first = await fetch(api + url, { headers });
    if (!first.ok) throw new Error(`${url}: ${first.status}`);
    await first.arrayBuffer();
    const samples: number[] = [];
    for (let i = 0; i < RUNS * 2; i++) {
      const t0 = performance.now();
      const r = await fetch(api + url, { headers });
      await r.arrayBuffer();
      samples.push(performance.now() - t0);
    }
    print(label, samples);
  }
}

// In the page: sets the palette's text as one keypress and answers the time until the frame after
// its results are painted (the list was busy with this text's search and no longer is).
const TIME_KEYPRESS = `async (typed) => {
  const field = document.querySelector('[cmdk-input]');
  const t0 = performance.now();
  field.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, typed);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await new Promise((resolve) => {
    let sawBusy = false;
    const check = () => {
      const busy = document.querySelector('[cmdk-list]')?.getAttribute('aria-busy') === 'true';
      sawBusy ||= busy;
      if (sawBusy && !busy) resolve();
      else requestAnimationFrame(check);
    };
    check();
  });
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - t0;
}`;

/** Time from a key typed in the palette until the frame after its results are painted. */
async function paletteFigures(page: Page) {
  const queries = ['a', 'am', 'ami', 'amin', 'amina', 'ord', 'k', 'ke', 'kes', 'zz'];
  const samples: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await page.keyboard.press('Control+k');
    const input = page.getByRole('dialog', { name: 'Global search' }).getByRole('combobox');
    await input.waitFor();
    for (const text of queries) {
      await input.fill(text.slice(0, -1));
      await page.waitForFunction(() => document.querySelector('[cmdk-list]')?.getAttribute('aria-busy') === 'false');
      // A string, not a function: the bundler's name helpers do not exist in the page.
      const took = (await page.evaluate(`(${TIME_KEYPRESS})(${JSON.stringify(text)})`)) as number;
      samples.push(took);
    }
    await page.keyboard.press('Escape');
  }
  print('palette keypress -> results painted', samples);
}

async function main() {
  if (!serverBinary || !existsSync(serverBinary)) throw new Error('Build the local server first (build/server/quorvia-server).');
  const [apiPort, webPort] = [await freePort(), await freePort()];
  const api = `http://127.0.0.1:${apiPort}`;
  const web = `http://127.0.0.1:${webPort}`;
  const work = mkdtempSync(path.join(tmpdir(), 'quorvia-bench-insights-'));
  const children: ChildProcess[] = [];
  try {
    const account = benchData(path.join(work, 'data'));
    const started = Date.now();
    const server = spawn(serverBinary, ['--port', String(apiPort), '--db', path.join(work, 'server.db'), '--demo-data', path.join(work, 'data'), '--origins', web], {
      cwd: repo,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(server);
    let out = '';
    server.stdout?.on('data', (d: Buffer) => (out += d.toString()));
    server.stderr?.on('data', (d: Buffer) => (out += d.toString()));
    await waitFor('quorvia-server', server, async () => /listening on/.test(out));
    console.log(`server ready with ${CUSTOMERS} generated customers and ${ORDERS} orders after ${((Date.now() - started) / 1000).toFixed(1)} s (seeding included)`);

    const login = await fetch(`${api}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: account.email, password: account.password, organization_slug: account.slug, remember_me: false }),
    });
    const token = ((await login.json()) as { access_token: string }).access_token;
    console.log(`server figures (one request at a time over loopback, ${RUNS * 2} each):`);
    await serverFigures(api, token);

    const built = spawnSync('npx', ['vite', 'build', '--config', 'client/vite.config.ts', '--outDir', path.join(work, 'dist'), '--emptyOutDir', '--logLevel', 'warn'], {
      cwd: repo,
      env: { ...process.env, QUORVIA_API_ORIGIN: api },
      stdio: 'inherit',
    });
    if (built.status !== 0) throw new Error('building the interface failed');
    const preview = spawn('sh', ['-c', `exec node_modules/.bin/vite preview --config client/vite.config.ts --outDir "${path.join(work, 'dist')}" --host 127.0.0.1 --port ${webPort} --strictPort`], {
      cwd: repo,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(preview);
    await waitFor('vite preview', preview, () => fetch(`${web}/`).then((r) => r.ok, () => false));

    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
    try {
      const context = await browser.newContext({ baseURL: web, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
      const page = await context.newPage();
      await page.goto('/login');
      await page.getByLabel('Work email').fill(account.email);
      await page.getByLabel('Password').fill(account.password);
      await page.getByLabel('Workspace URL').fill(account.slug);
      await page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await page.waitForURL(/\/app\/dashboard$/);
      // The palette searches what the screens loaded: the first page of each list.
      for (const link of [/^Customers/, /^Orders/]) {
        await page.getByRole('link', { name: link }).click();
        await page.locator('table tbody tr').first().waitFor();
      }
      console.log(`client figures: headless Chromium, ${RUNS} palette openings of 10 keystrokes`);
      await paletteFigures(page);
    } finally {
      await browser.close();
    }
  } finally {
    children.forEach((c) => c.exitCode === null && c.kill('SIGTERM'));
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
