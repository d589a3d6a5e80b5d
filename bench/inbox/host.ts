// The inbox figures of bench.ts, in the real desktop host (WebKitGTK under WebDriver) against the
// local server on the host's build-time port, with the same scaled demo data. Every timing is
// taken inside the page, so WebDriver's own round trips are not counted.
//   memory   proportional set size (PSS) of the host's process tree and of its web process,
//            before and after SWITCHES conversation switches
// Usage: xvfb-run -a npx tsx bench/inbox/host.ts (bench/inbox/run.sh host sets it up).
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { goTo, hostBinary, makeHome, signIn, startHost, startServer } from '../../e2e/host/harness';
import { CONVERSATIONS, LONG_THREAD, PAGE_HELPERS, RUNS, SCROLL_FRAMES, SWITCHES, figure, scaledDemo } from './common';
import { demoOwner, run } from '../support/stack';

const ROWS = '[aria-label="Conversations"] button';

function processes(): { pid: number; ppid: number; cmd: string }[] {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      out.push({ pid: Number(entry), ppid, cmd: readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\0', ' ') });
    } catch {
      // The process ended while it was being read.
    }
  }
  return out;
}

function pssMiB(pid: number): number {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

/** PSS of the host and every process under it, and of its web (page) process alone. */
function hostPss(): { tree: number; web: number } {
  const all = processes();
  const host = all.find((p) => p.cmd.startsWith(hostBinary) || p.cmd.includes(`${path.basename(hostBinary)} --automation`));
  if (!host) return { tree: Number.NaN, web: Number.NaN };
  const tree = [host.pid];
  for (let i = 0; i < tree.length; i++) tree.push(...all.filter((p) => p.ppid === tree[i]).map((p) => p.pid));
  const web = all.filter((p) => tree.includes(p.pid) && p.cmd.includes('WebKitWebProcess'));
  return { tree: tree.reduce((sum, pid) => sum + pssMiB(pid), 0), web: web.reduce((sum, p) => sum + pssMiB(p.pid), 0) };
}

const AFTER_PAINT = 'const afterPaint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));';

async function measureSearch(driver: WebDriver): Promise<number[]> {
  // The field is looked up for each use: the list panel re-renders it as answers arrive.
  const field = () => driver.findElement(By.css('input[aria-label="Search conversations"]'));
  const words = ['Wanjiru', 'Otieno', 'Halima', 'Kamau', 'Chebet', 'delivery', 'price'];
  const out: number[] = [];
  const settled = () => driver.wait(() => driver.executeScript('return window.__listAnsweredAt > window.__listRequestedAt'), 30_000);
  for (let i = 0; i < RUNS; i++) {
    const word = words[i % words.length] ?? 'Kamau';
    await (await field()).sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await settled();
    await driver.executeScript('window.__listRequestedAt = 0');
    await (await field()).sendKeys(word);
    const ms = (await driver.executeAsyncScript(
      `const [word, done] = arguments; ${AFTER_PAINT}
       (async () => {
         const deadline = performance.now() + 15000;
         while (performance.now() < deadline) {
           const searched = document.querySelector('input[aria-label="Search conversations"]')?.value === word;
           if (searched && window.__listRequestedAt > 0 && window.__listAnsweredAt > window.__listRequestedAt) {
             await afterPaint();
             return performance.now() - window.__listRequestedAt;
           }
           await new Promise((r) => requestAnimationFrame(r));
         }
         throw new Error('search rows not painted');
       })().then(done, (e) => done(String(e)));`,
      word,
    )) as number | string;
    if (typeof ms !== 'number') throw new Error(ms);
    out.push(ms);
  }
  await (await field()).sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await settled();
  return out;
}

async function measureOpen(driver: WebDriver, longName: string): Promise<number[]> {
  const out: number[] = [];
  // The search step ends by clearing the field: wait for the whole list to be back.
  await driver.wait(
    () => driver.executeScript(`return [...document.querySelectorAll(arguments[1])].some((b) => b.getAttribute('aria-label')?.startsWith(arguments[0]))`, longName, ROWS),
    30_000,
  );
  for (let i = 0; i < Math.min(RUNS, 10); i++) {
    const ms = (await driver.executeAsyncScript(
      `const [name, rows, done] = arguments; ${AFTER_PAINT}
       (async () => {
         const shown = () => {
           const heading = document.querySelector('.inbox-thread-name')?.textContent ?? '';
           return heading !== '' && document.querySelectorAll('.inbox-timeline .inbox-bubble').length > 0 ? heading : '';
         };
         document.querySelectorAll(rows)[1].click();
         const away = performance.now() + 30000;
         while (shown() === '' || name.startsWith(shown())) {
           if (performance.now() > away) throw new Error('second conversation not shown');
           await new Promise((r) => requestAnimationFrame(r));
         }
         const target = [...document.querySelectorAll(rows)].find((b) => b.getAttribute('aria-label')?.startsWith(name));
         if (!target) throw new Error('long thread row not listed');
         const t0 = performance.now();
         target.click();
         while (performance.now() < t0 + 30000) {
           if (name.startsWith(shown()) && shown() !== '') {
             await afterPaint();
             return performance.now() - t0;
           }
           await new Promise((r) => requestAnimationFrame(r));
         }
         throw new Error('long thread not painted');
       })().then(done, (e) => done(String(e)));`,
      longName,
      ROWS,
    )) as number | string;
    if (typeof ms !== 'number') throw new Error(ms);
    out.push(ms);
  }
  return out;
}

async function measureScroll(driver: WebDriver): Promise<number[]> {
  const frames = (await driver.executeAsyncScript(
    `const done = arguments[0]; ${SCROLL_FRAMES}.then(done, (e) => done(String(e)));`,
  )) as number[] | string;
  if (typeof frames === 'string') throw new Error(frames);
  return frames;
}

async function switchConversations(driver: WebDriver): Promise<void> {
  const result = (await driver.executeAsyncScript(
    `const [count, rows, done] = arguments;
     (async () => {
       for (let i = 0; i < count; i++) {
         const n = i % 6;
         document.querySelector('[aria-label="Conversations"] li[data-index="' + n + '"] button').click();
         while (!document.querySelector('[aria-label="Conversations"] li[data-index="' + n + '"] button[aria-current="true"]')) {
           await new Promise((r) => requestAnimationFrame(r));
         }
       }
       return 'ok';
     })().then(done, (e) => done(String(e)));`,
    SWITCHES,
    ROWS,
  )) as string;
  if (result !== 'ok') throw new Error(result);
}

async function main() {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run under xvfb-run');
  const work = mkdtempSync(path.join(tmpdir(), 'quorvia-bench-inbox-host-'));
  const demo = path.join(work, 'demo');
  scaledDemo(demo);
  const home = makeHome();
  const server = await startServer(work, { demo, startMs: 600_000 });
  try {
    const session = await startHost(home);
    const { driver } = session;
    try {
      await driver.manage().setTimeouts({ script: 1_800_000 });
      await signIn(driver, demoOwner(), false);
      await driver.executeScript(PAGE_HELPERS);
      await goTo(driver, '/app/inbox');
      await driver.wait(until.elementLocated(By.css('[role="log"][aria-label="Message timeline"]')), 60_000);
      // The long thread is the newest generated conversation: the first row.
      const first = await driver.wait(until.elementLocated(By.css(ROWS)), 30_000);
      const longName = ((await first.getAttribute('aria-label')) ?? '').split(',')[0] ?? '';

      console.log(`inbox figures: ${CONVERSATIONS} conversations, a ${LONG_THREAD}-message thread, desktop host (WebKitGTK), ${RUNS} runs`);
      await figure('search keypress -> filtered rows painted (debounce excluded)', () => measureSearch(driver));
      await figure('open the long thread -> first paint', () => measureOpen(driver, longName));
      await figure('scroll the long thread end to start (frame time)', () => measureScroll(driver));
      const before = hostPss();
      await switchConversations(driver);
      await driver.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 0));`);
      const after = hostPss();
      console.log(`host PSS (all processes) before / after ${SWITCHES} conversation switches: ${before.tree.toFixed(1)} / ${after.tree.toFixed(1)} MiB`);
      console.log(`web process PSS before / after: ${before.web.toFixed(1)} / ${after.web.toFixed(1)} MiB`);
    } finally {
      await session.stop();
    }
  } finally {
    await server.stop();
    home.dispose();
    rmSync(work, { recursive: true, force: true });
  }
}

run(main);
