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
import { type Page } from '@playwright/test';
import path from 'node:path';
import { demoOwner, launchChromium, openStack, repo, run, signInThroughForm } from '../support/stack';

const RUNS = Number(process.env.RUNS ?? 20);
const SEED_CUSTOMERS = Number(process.env.SEED_CUSTOMERS ?? 10000);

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
  const stack = await openStack('client');
  try {
    await stack.startServer(path.join(repo, 'server/demo/data'), ['--seed-customers', String(SEED_CUSTOMERS)]);
    await stack.startInterface();

    const browser = await launchChromium();
    try {
      const context = await browser.newContext({ baseURL: stack.web, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(PAGE_HELPERS);
      // Measured as a returning user: the launch plan greets only the run's first sign-in.
      await context.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
      const page = await context.newPage();
      await signInThroughForm(page, demoOwner());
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
    stack.stop();
  }
}

run(main);
