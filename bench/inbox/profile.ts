// Where the scroll frame time goes in headless Chromium: the page's script, style, layout and
// paint time over one SCROLL_FRAMES run of the long thread, read from the DevTools Performance
// domain, next to the frame times.
// Usage: npx tsx bench/inbox/profile.ts (CONVERSATIONS and LONG_THREAD as for bench.ts).
import { demoOwner, launchChromium, run, signInThroughForm } from '../support/stack';
import { CONVERSATIONS, LONG_THREAD, SCROLL_FRAMES, print, openInboxStack } from './common';

type Metrics = Record<string, number>;

async function main() {
  const stack = await openInboxStack('inbox-profile');
  try {
    const browser = await launchChromium();
    try {
      const page = await browser.newPage({ baseURL: stack.web, viewport: { width: 1440, height: 900 } });
      await signInThroughForm(page, demoOwner());
      await page.goto('/app/inbox');
      await page.locator('.inbox-timeline .inbox-bubble').first().waitFor({ timeout: 60_000 });
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      const read = async () => {
        const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
        return Object.fromEntries(metrics.map((m) => [m.name, m.value])) as Metrics;
      };
      const before = await read();
      const frames = (await page.evaluate(SCROLL_FRAMES)) as number[];
      const after = await read();
      const d = (name: string) => (after[name] ?? 0) - (before[name] ?? 0);
      const ms = (name: string) => d(name) * 1000;
      console.log(`scroll profile: ${CONVERSATIONS} conversations, a ${LONG_THREAD}-message thread, headless Chromium`);
      print('scroll the long thread end to start (frame time)', frames);
      const per = (v: number) => (v / Math.max(1, frames.length)).toFixed(2);
      const task = ms('TaskDuration');
      const script = ms('ScriptDuration');
      const style = ms('RecalcStyleDuration');
      const layout = ms('LayoutDuration');
      console.log(`per frame: task ${per(task)} ms = script ${per(script)} + style ${per(style)} + layout ${per(layout)} + other (paint, raster) ${per(task - script - style - layout)} ms`);
      console.log(`per frame: ${per(d('RecalcStyleCount'))} style recalcs, ${per(d('LayoutCount'))} layouts; DOM nodes after: ${after.Nodes ?? 0}`);
    } finally {
      await browser.close();
    }
  } finally {
    stack.stop();
  }
}

run(main);
