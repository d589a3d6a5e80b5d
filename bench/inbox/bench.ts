// Inbox figures against the local server with many conversations:
//   search   a keypress in "Search conversations" until the filtered rows are painted, timed from
//            the list request the keypress leads to (the field's debounce is excluded)
//   open     choosing the long thread's row until its last message is painted
//   scroll   frame times while the long thread scrolls from its end to its start
//   memory   the renderer's proportional set size (PSS) before and after SWITCHES conversation
//            switches, and the page's JS heap
// Usage: npx tsx bench/inbox/bench.ts (bench/inbox/run.sh sets the environment).
import { chromium, type Page } from '@playwright/test';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { freePort } from '../../e2e/support/ports';
import { CONVERSATIONS, LONG_THREAD, PAGE_HELPERS, RUNS, SCROLL_FRAMES, SWITCHES, figure, ownerAccount, repo, scaledDemo, type Win } from './common';

const serverBinary =
  process.env.QUORVIA_SERVER_BIN ??
  [path.join(repo, 'build/server/quorvia-server'), path.join(repo, 'build-server/server/quorvia-server')].find(existsSync);

async function waitFor(what: string, child: ChildProcess, ready: () => Promise<boolean>, ms = 300_000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`${what} did not start`);
}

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

async function signIn(page: Page) {
  const account = ownerAccount();
  await page.goto('/login');
  await page.getByLabel('Work email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByLabel('Workspace URL').fill(account.slug);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL(/\/app\/dashboard$/);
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
  if (!serverBinary || !existsSync(serverBinary)) throw new Error('Build the local server first (build/server/quorvia-server).');
  const [apiPort, webPort] = [await freePort(), await freePort()];
  const apiOrigin = `http://127.0.0.1:${apiPort}`;
  const webOrigin = `http://127.0.0.1:${webPort}`;
  const work = mkdtempSync(path.join(tmpdir(), 'quorvia-bench-inbox-'));
  const dist = path.join(work, 'web-dist');
  const demo = path.join(work, 'demo');
  scaledDemo(demo);
  const children: ChildProcess[] = [];
  const stop = () => children.forEach((c) => c.exitCode === null && c.kill('SIGTERM'));
  try {
    const server = spawn(serverBinary, ['--port', String(apiPort), '--db', path.join(work, 'server.db'), '--demo-data', demo, '--origins', webOrigin], {
      cwd: repo,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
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
    // Playwright's Browser does not expose its process; the renderers descend from this one.
    const browserPid = process.pid;
    try {
      const context = await browser.newContext({ baseURL: webOrigin, viewport: { width: 1440, height: 900 } });
      await context.addInitScript(PAGE_HELPERS);
      const page = await context.newPage();
      await signIn(page);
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
    stop();
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
