// Inbox figures against the local server with many conversations:
//   search   a keypress in "Search conversations" until the filtered rows are painted, timed from
//            the list request the keypress leads to (the field's debounce is excluded)
//   open     choosing the long thread's row until its last message is painted
//   scroll   frame times while the long thread scrolls from its end to its start
//   memory   the renderer's proportional set size (PSS) before and after SWITCHES conversation
//            switches, and the page's JS heap
// Usage: npx tsx bench/inbox/bench.ts (bench/inbox/run.sh sets the environment).
import { type Page } from '@playwright/test';
import { readdirSync, readFileSync } from 'node:fs';
import { demoOwner, launchChromium, run, signInThroughForm } from '../support/stack';
import { CONVERSATIONS, LONG_THREAD, PAGE_HELPERS, RUNS, SCROLL_FRAMES, SWITCHES, figure, type Win, openInboxStack } from './common';


/** PSS in MiB of the browser's renderer processes (the window's own memory). */
function rendererPss(browserPid: number): number {
  const children = (pid: number): number[] => {
    const out: number[] = [];
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === pid) out.push(Number(entry), ...children(Number(entry)));
      } catch {
        // The process ended while it was being read.
      }
    }
    return out;
  };
  let kib = 0;
  for (const pid of children(browserPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // Gone or unreadable.
    }
  }
  return kib / 1024;
}

const rows = (page: Page) => page.getByRole('list', { name: 'Conversations' }).getByRole('button');

async function measureSearch(page: Page): Promise<number[]> {
  const out: number[] = [];
  const field = page.getByRole('searchbox', { name: 'Search conversations' });
  const words = ['Wanjiru', 'Otieno', 'Halima', 'Kamau', 'Chebet', 'delivery', 'price'];
  for (let i = 0; i < RUNS; i++) {
    const word = words[i % words.length] ?? 'Kamau';
    await field.fill('');
    await page.waitForFunction(() => (window as unknown as Win).__listAnsweredAt > (window as unknown as Win).__listRequestedAt);
    await page.evaluate(() => ((window as unknown as Win).__listRequestedAt = 0));
    await field.press(word.charAt(0));
    await field.pressSequentially(word.slice(1));
    // Wait for the request made after the last key, then for its rows on screen and a paint.
    const ms = await page.evaluate(async (w) => {
      const win = window as unknown as Win;
      const deadline = performance.now() + 15000;
      while (performance.now() < deadline) {
        const list = document.querySelector('[aria-label="Conversations"]');
        const searched = (document.querySelector('input[type="search"]') as HTMLInputElement | null)?.value === w;
        if (searched && win.__listRequestedAt > 0 && win.__listAnsweredAt > win.__listRequestedAt && list) {
          await win.__afterPaint();
          return performance.now() - win.__listRequestedAt;
        }
        await new Promise((r) => requestAnimationFrame(r));
      }
      throw new Error('search rows not painted');
    }, word);
    out.push(ms);
  }
  await field.fill('');
  return out;
}

async function measureOpen(page: Page, longName: string): Promise<number[]> {
  const out: number[] = [];
  // The search step ends by clearing the field: wait for the whole list to be back.
  await page.waitForFunction(
    (name) => [...document.querySelectorAll('[aria-label="Conversations"] button')].some((b) => b.getAttribute('aria-label')?.startsWith(name)),
    longName,
    { timeout: 30_000 },
  );
  for (let i = 0; i < Math.min(RUNS, 10); i++) {
    await rows(page).nth(1).click();
    await page.getByRole('log', { name: 'Message timeline' }).waitFor();
    const t = await page.evaluate(async (name) => {
      const target = [...document.querySelectorAll('[aria-label="Conversations"] button')].find((b) => b.getAttribute('aria-label')?.startsWith(name));
      if (!(target instanceof HTMLElement)) throw new Error('long thread row not listed');
      const t0 = performance.now();
      target.click();
      const deadline = t0 + 30000;
      const win = window as unknown as Win;
      while (performance.now() < deadline) {
        const heading = document.querySelector('.inbox-thread-name')?.textContent ?? '';
        const bubbles = document.querySelectorAll('.inbox-timeline .inbox-bubble').length;
        if (name.startsWith(heading) && heading !== '' && bubbles > 0) {
          await win.__afterPaint();
          return performance.now() - t0;
        }
        await new Promise((r) => requestAnimationFrame(r));
      }
      throw new Error('long thread not painted');
    }, longName);
    out.push(t);
  }
  return out;
}

async function measureScroll(page: Page): Promise<number[]> {
  return page.evaluate(SCROLL_FRAMES) as Promise<number[]>;
}

async function main() {
  const stack = await openInboxStack('inbox');
  try {

    const browser = await launchChromium();
    // Playwright's Browser does not expose its process; the renderers descend from this one.
    const browserPid = process.pid;
    try {
      const context = await browser.newContext({ baseURL: stack.web, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(PAGE_HELPERS);
      const page = await context.newPage();
      await signInThroughForm(page, demoOwner());
      await page.goto('/app/inbox');
      await rows(page).first().waitFor();
      // The long thread is the newest generated conversation: the first row.
      const longName = ((await rows(page).first().getAttribute('aria-label')) ?? '').split(',')[0] ?? '';

      console.log(`inbox figures: ${CONVERSATIONS} conversations, a ${LONG_THREAD}-message thread, headless Chromium, ${RUNS} runs`);
      await figure('search keypress -> filtered rows painted (debounce excluded)', () => measureSearch(page));
      await figure('open the long thread -> first paint', () => measureOpen(page, longName));
      await figure('scroll the long thread end to start (frame time)', () => measureScroll(page));

      const before = rendererPss(browserPid);
      const heapBefore = await page.evaluate(() => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0);
      for (let i = 0; i < SWITCHES; i++) {
        await rows(page).nth(i % 6).click();
        await page.waitForFunction((n) => document.querySelector(`[aria-label="Conversations"] li[data-index="${n}"] button[aria-current="true"]`) !== null, i % 6);
      }
      await page.evaluate(() => (window as unknown as Win).__afterPaint());
      const after = rendererPss(browserPid);
      const heapAfter = await page.evaluate(() => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0);
      console.log(`renderer PSS before / after ${SWITCHES} conversation switches: ${before.toFixed(1)} / ${after.toFixed(1)} MiB`);
      console.log(`JS heap before / after: ${(heapBefore / 1048576).toFixed(1)} / ${(heapAfter / 1048576).toFixed(1)} MiB`);
    } finally {
      await browser.close();
    }
  } finally {
    stack.stop();
  }
}

run(main);
