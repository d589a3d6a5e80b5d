// Commerce figures with 10,000 orders and 2,000 products in the first demo workspace:
//   server  GET /api/v1/orders and /api/v1/products pages, plain, filtered and searched, timed
//           from this process over loopback one request at a time (no queueing)
//   client  opening /app/orders until the rows are painted, timed inside the page from the
//           navigation to the frame after the list answer is on screen
// Usage: npx tsx bench/commerce/bench.ts (bench/commerce/run.sh sets the environment).
import { chromium, type Page } from '@playwright/test';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../../e2e/support/ports';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const RUNS = Number(process.env.RUNS ?? 20);
const ORDERS = Number(process.env.ORDERS ?? 10000);
const PRODUCTS = Number(process.env.PRODUCTS ?? 2000);
const serverBinary =
  process.env.QUORVIA_SERVER_BIN ??
  [path.join(repo, 'build/server/quorvia-server'), path.join(repo, 'build-server/server/quorvia-server')].find(existsSync);

type DemoMember = { email: string; password: string; role: string };
type DemoWorkspace = { slug: string; members: DemoMember[]; products?: unknown[]; generated_orders?: Record<string, unknown> };

const dataDir = path.join(repo, 'server/demo/data');
const readDemo = (file: string) => JSON.parse(readFileSync(path.join(dataDir, file), 'utf8')) as { workspaces: DemoWorkspace[] };

/** The shipped demo data with the first workspace's commerce grown to the benchmark's size. */
function benchData(dir: string) {
  mkdirSync(dir);
  copyFileSync(path.join(dataDir, 'workspaces.json'), path.join(dir, 'workspaces.json'));
  const commerce = readDemo('commerce.json');
  const first = commerce.workspaces[0]!;
  const listed = first.products?.length ?? 0;
  Object.assign(first, {
    generated_products: { count: Math.max(0, PRODUCTS - listed), seed: 5, categories: ['Textiles', 'Pantry', 'Home', 'Decor', 'Apparel'] },
    generated_orders: { ...first.generated_orders, count: ORDERS },
  });
  writeFileSync(path.join(dir, 'commerce.json'), JSON.stringify(commerce));
  const owner = readDemo('workspaces.json').workspaces[0]!.members.find((m) => m.role === 'owner')!;
  return { ...owner, slug: first.slug };
}

async function waitFor(what: string, child: ChildProcess, ready: () => Promise<boolean>, ms = 300_000) {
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
  console.log(`${label.padEnd(66)} p50 ${at(0.5).toFixed(1).padStart(7)} ms   p99 ${at(0.99).toFixed(1).padStart(7)} ms   min ${(sorted[0] ?? 0).toFixed(1).padStart(7)} ms   (n=${sorted.length})`);
}

async function serverFigures(api: string, token: string) {
  const cases: [string, string][] = [
    ['GET /orders page of 8 (newest first)', '/api/v1/orders?page=1&page_size=8&sort=created_desc'],
    ['GET /orders filtered: status, payment, this month', '/api/v1/orders?status=completed&payment_status=paid&date=month&page=1&page_size=8&sort=created_desc'],
    ['GET /orders filtered, page 20, by total', '/api/v1/orders?status=processing&page=20&page_size=8&sort=total_desc'],
    ['GET /orders searched by customer name', '/api/v1/orders?search=Wanjiru&page=1&page_size=8&sort=created_desc'],
    ['GET /products page of 8 (by name)', '/api/v1/products?page=1&page_size=8&sort=name_asc'],
    ['GET /products filtered: category, low stock, by price', '/api/v1/products?category=Pantry&stock=low_stock&page=1&page_size=8&sort=price_desc'],
  ];
  const headers = { Authorization: `Bearer ${token}` };
  for (const [label, url] of cases) {
    const first = await fetch(api + url, { headers });
    const body = (await first.json()) as { total?: number };
    const samples: number[] = [];
    for (let i = 0; i < RUNS * 5; i++) {
      const t0 = performance.now();
      const r = await fetch(api + url, { headers });
      await r.arrayBuffer();
      samples.push(performance.now() - t0);
    }
    print(`${label} [${body.total} match]`, samples);
  }
}

const PAGE_HELPERS = `
window.__listAnsweredAt = 0;
const plainFetch = window.fetch.bind(window);
window.fetch = async (...args) => {
  const url = String(args[0] instanceof Request ? args[0].url : args[0]);
  const response = await plainFetch(...args);
  if (/\\/api\\/v1\\/orders\\?/.test(url)) window.__listAnsweredAt = performance.now();
  return response;
};
window.__benchArm = () => {
  const t0 = performance.now();
  window.__benchDone = new Promise((resolve, reject) => {
    let done = false;
    const timer = setTimeout(() => { done = true; reject(new Error('rows not painted within 15 s')); }, 15000);
    const check = () => {
      if (done || window.__listAnsweredAt < t0) return;
      if (!/^[\\d,]+ orders?$/.test(document.querySelector('.commerce-count')?.textContent ?? '')) return;
      const table = document.querySelector('table[aria-rowcount]');
      if (!table || table.querySelectorAll('tbody tr').length === 0) return;
      done = true;
      clearTimeout(timer);
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
    };
    const poll = () => { check(); if (!done) requestAnimationFrame(poll); };
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true });
    requestAnimationFrame(poll);
  });
};`;

async function clientFigures(page: Page) {
  const out: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    await page.getByRole('link', { name: /^Dashboard/ }).click();
    await page.getByRole('main', { name: 'Dashboard workspace' }).waitFor();
    await page.locator('table[aria-rowcount]').waitFor({ state: 'detached' });
    await page.evaluate(() => {
      (window as unknown as { __benchArm: () => void }).__benchArm();
      window.history.pushState({}, '', '/app/orders');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    out.push(await page.evaluate(() => (window as unknown as { __benchDone: Promise<number> }).__benchDone));
  }
  print('open /app/orders -> rows painted', out);
}

async function main() {
  if (!serverBinary || !existsSync(serverBinary)) throw new Error('Build the local server first (build/server/quorvia-server).');
  const [apiPort, webPort] = [await freePort(), await freePort()];
  const api = `http://127.0.0.1:${apiPort}`;
  const web = `http://127.0.0.1:${webPort}`;
  const work = mkdtempSync(path.join(tmpdir(), 'quorvia-bench-commerce-'));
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
    await waitFor('quorvia-server', server, async () => /listening on/.test(out));
    console.log(`server ready with ${ORDERS} orders and ${PRODUCTS} products after ${((Date.now() - started) / 1000).toFixed(1)} s (seeding included)`);
    await waitFor('vite preview', preview, () => fetch(`${web}/`).then((r) => r.ok, () => false));

    const login = await fetch(`${api}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: account.email, password: account.password, organization_slug: account.slug, remember_me: false }),
    });
    const token = ((await login.json()) as { access_token: string }).access_token;
    console.log(`server figures (one request at a time over loopback, ${RUNS * 5} each):`);
    await serverFigures(api, token);

    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
    try {
      const context = await browser.newContext({ baseURL: web, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(PAGE_HELPERS);
      // Measured as a returning user: the launch plan greets only the run's first sign-in.
      await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
      const page = await context.newPage();
      await page.goto('/login');
      await page.getByLabel('Work email').fill(account.email);
      await page.getByLabel('Password').fill(account.password);
      await page.getByLabel('Workspace URL').fill(account.slug);
      await page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await page.waitForURL(/\/app\/dashboard$/);
      await page.getByRole('link', { name: /^Orders/ }).click();
      await page.locator('table[aria-rowcount] tbody tr').first().waitFor();
      console.log(`client figures: ${await page.locator('.commerce-count').textContent()} in the list, headless Chromium, ${RUNS} runs`);
      await clientFigures(page);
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
