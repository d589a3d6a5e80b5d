// Commerce figures with 10,000 orders and 2,000 products in the first demo workspace:
//   server  GET /api/v1/orders and /api/v1/products pages, plain, filtered and searched, timed
//           from this process over loopback one request at a time (no queueing)
//   client  opening /app/orders until the rows are painted, timed inside the page from the
//           navigation to the frame after the list answer is on screen
// Usage: npx tsx bench/commerce/bench.ts (bench/commerce/run.sh sets the environment).
import { type Page } from '@playwright/test';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { apiToken, launchChromium, openStack, repo, run, signInThroughForm } from '../support/stack';

const RUNS = Number(process.env.RUNS ?? 20);
const ORDERS = Number(process.env.ORDERS ?? 10000);
const PRODUCTS = Number(process.env.PRODUCTS ?? 2000);

type DemoMember = { email: string; password: string; role: string };
type DemoWorkspace = { slug: string; members: DemoMember[]; products?: unknown[]; generated_orders?: Record<string, unknown> };

const dataDir = path.join(repo, 'server/demo/data');
const readDemo = (file: string) => JSON.parse(readFileSync(path.join(dataDir, file), 'utf8')) as { workspaces: DemoWorkspace[] };

/** The shipped demo data with the first workspace's commerce grown to the benchmark's size. */
function benchData(dir: string) {
  mkdirSync(dir);
  // Every domain's file: generated orders need the workspace's customers too.
  for (const file of readdirSync(dataDir)) copyFileSync(path.join(dataDir, file), path.join(dir, file));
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
  const stack = await openStack('commerce');
  try {
    const account = benchData(path.join(stack.work, 'data'));
    const started = Date.now();
    await stack.startServer(path.join(stack.work, 'data'));
    console.log(`server ready with ${ORDERS} orders and ${PRODUCTS} products after ${((Date.now() - started) / 1000).toFixed(1)} s (seeding included)`);
    await stack.startInterface();

    const token = await apiToken(stack.api, account);
    console.log(`server figures (one request at a time over loopback, ${RUNS * 5} each):`);
    await serverFigures(stack.api, token);

    const browser = await launchChromium();
    try {
      const context = await browser.newContext({ baseURL: stack.web, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(PAGE_HELPERS);
      // Measured as a returning user: the launch plan greets only the run's first sign-in.
      await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
      const page = await context.newPage();
      await signInThroughForm(page, account);
      await page.getByRole('link', { name: /^Orders/ }).click();
      await page.locator('table[aria-rowcount] tbody tr').first().waitFor();
      console.log(`client figures: ${await page.locator('.commerce-count').textContent()} in the list, headless Chromium, ${RUNS} runs`);
      await clientFigures(page);
    } finally {
      await browser.close();
    }
  } finally {
    stack.stop();
  }
}

run(main);
