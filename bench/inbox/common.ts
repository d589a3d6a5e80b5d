// What the inbox benchmarks share: the scaled demo data, the figures and the page helpers.
import { cpSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openStack, repo, type Stack } from '../support/stack';

export const RUNS = Number(process.env.RUNS ?? 20);
export const CONVERSATIONS = Number(process.env.CONVERSATIONS ?? 5000);
export const LONG_THREAD = Number(process.env.LONG_THREAD ?? 5000);
export const SWITCHES = Number(process.env.SWITCHES ?? 1000);

/** The shipped demo data with the first workspace's generated conversations scaled up. */
export function scaledDemo(dir: string) {
  cpSync(path.join(repo, 'server/demo/data'), dir, { recursive: true });
  const file = path.join(dir, 'conversations.json');
  const doc = JSON.parse(readFileSync(file, 'utf8')) as { workspaces: { conversations?: { generated?: Record<string, unknown> } }[] };
  const generated = doc.workspaces[0]?.conversations?.generated;
  if (!generated) throw new Error('the demo data generates no conversations');
  generated.count = CONVERSATIONS;
  generated.long_thread_messages = LONG_THREAD;
  writeFileSync(file, JSON.stringify(doc));
}

export function percentiles(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  return { p50: at(0.5), p95: at(0.95), max: sorted.at(-1) ?? 0, n: sorted.length };
}

export function print(label: string, samples: number[]) {
  const t = percentiles(samples);
  console.log(`${label.padEnd(58)} p50 ${t.p50.toFixed(1).padStart(7)} ms   p95 ${t.p95.toFixed(1).padStart(7)} ms   max ${t.max.toFixed(1).padStart(7)} ms   (n=${t.n})`);
}

/** Prints one figure; a step that fails says so and the others still run. */
export async function figure(label: string, measure: () => Promise<number[]>) {
  try {
    print(label, await measure());
  } catch (error) {
    console.log(`${label.padEnd(58)} failed: ${String(error).split('\n')[0]}`);
  }
}

// Installed in the page: the time of the last conversation-list request, and a paint probe.
export const PAGE_HELPERS = `
window.__listRequestedAt = 0;
window.__listAnsweredAt = 0;
const plainFetch = window.fetch.bind(window);
window.fetch = async (...args) => {
  const url = String(args[0] instanceof Request ? args[0].url : args[0]);
  const isList = /\\/api\\/v1\\/conversations\\?/.test(url);
  if (isList) window.__listRequestedAt = performance.now();
  const response = await plainFetch(...args);
  if (isList) window.__listAnsweredAt = performance.now();
  return response;
};
window.__afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
`;

export type Win = Window & { __listRequestedAt: number; __listAnsweredAt: number; __afterPaint: () => Promise<void> };


/**
 * Page script: scrolls the open thread upwards 240 px a frame for up to 600 frames and resolves with
 * each frame's time. Earlier pages load as the reader nears the top, so frames spent waiting for
 * them count too; it stops early only at the thread's first message.
 */
export const SCROLL_FRAMES = `(async () => {
  const el = document.querySelector('.inbox-timeline');
  if (!(el instanceof HTMLElement)) throw new Error('no timeline');
  el.scrollTop = el.scrollHeight;
  await new Promise((r) => requestAnimationFrame(r));
  const frames = [];
  let last = performance.now();
  for (let i = 0; i < 600; i++) {
    if (el.scrollTop <= 0 && !el.querySelector('.inbox-timeline-older')) break;
    el.scrollTop -= 240;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    frames.push(now - last);
    last = now;
  }
  return frames;
})()`;

/** The local server on the scaled demo data and the built interface; stopped again if either fails to start. */
export async function openInboxStack(name: string): Promise<Stack> {
  const stack = await openStack(name);
  try {
    const demo = path.join(stack.work, 'demo');
    scaledDemo(demo);
    await stack.startServer(demo);
    await stack.startInterface();
    return stack;
  } catch (error) {
    stack.stop();
    throw error;
  }
}
