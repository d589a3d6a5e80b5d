// Insight figures with 10,000 customers and 10,000 orders in the first demo workspace:
//   server  GET /api/v1/dashboard/overview (each range) and /api/v1/analytics/overview (7 and
//           30 days), timed from this process over loopback one request at a time
//   client  the command palette: from a key typed in its field to the frame after the results
//           for that text are on screen, with the customer and order lists loaded
// Usage: npx tsx bench/insights/bench.ts (bench/insights/run.sh sets the environment).
import { type Page } from '@playwright/test';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { apiToken, launchChromium, openStack, repo, run, signInThroughForm } from '../support/stack';

const RUNS = Number(process.env.RUNS ?? 20);
const CUSTOMERS = Number(process.env.CUSTOMERS ?? 10000);
const ORDERS = Number(process.env.ORDERS ?? 10000);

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
  const stack = await openStack('insights');
  try {
    const account = benchData(path.join(stack.work, 'data'));
    const started = Date.now();
    await stack.startServer(path.join(stack.work, 'data'));
    console.log(`server ready with ${CUSTOMERS} generated customers and ${ORDERS} orders after ${((Date.now() - started) / 1000).toFixed(1)} s (seeding included)`);

    const token = await apiToken(stack.api, account);
    console.log(`server figures (one request at a time over loopback, ${RUNS * 2} each):`);
    await serverFigures(stack.api, token);

    await stack.startInterface();
    const browser = await launchChromium();
    try {
      const context = await browser.newContext({ baseURL: stack.web, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
      const page = await context.newPage();
      await signInThroughForm(page, account);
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
    stack.stop();
  }
}

run(main);
