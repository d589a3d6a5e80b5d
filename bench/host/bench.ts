// Desktop host figures: start to interface ready, bridge round trips, upserts, binary size.
// Run under a display (bench/run.sh wraps it in xvfb-run).
import { statSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import type { WebDriver } from 'selenium-webdriver';
import { hostBinary, makeHome, startHost } from '../../e2e/host/harness';

type Timing = { p50: number; p99: number; n: number };

function percentiles(samples: number[]): Timing {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  return { p50: at(0.5), p99: at(0.99), n: sorted.length };
}

// Round trips timed inside the page, so WebDriver's own overhead is not counted. The
// page clock ticks in whole milliseconds, so each sample is the mean of a batch of 20.
const BATCH = 20;
async function roundTrips(driver: WebDriver, message: object, n: number): Promise<Timing> {
  const samples = (await driver.executeAsyncScript(
    `const [message, n, batch, done] = arguments;
     const h = window.webkit.messageHandlers.quorvia;
     const text = JSON.stringify(message);
     (async () => {
       const out = [];
       for (let i = 0; i < n; i++) {
         const t0 = performance.now();
         for (let j = 0; j < batch; j++) JSON.parse(await h.postMessage(text));
         out.push((performance.now() - t0) / batch);
       }
       return out;
     })().then(done, (e) => done(String(e)));`,
    message,
    Math.max(1, Math.round(n / BATCH)),
    n === 1 ? 1 : BATCH,
  )) as number[];
  if (!Array.isArray(samples)) throw new Error(String(samples));
  return percentiles(samples);
}

const fmt = (t: Timing) => `p50 ${t.p50.toFixed(3)} ms, p99 ${t.p99.toFixed(3)} ms (${t.n} batches of ${BATCH})`;

async function main(): Promise<void> {
  const starts: number[] = [];
  for (let run = 0; run < 5; run++) {
    const home = makeHome();
    const t0 = performance.now();
    const session = await startHost(home);
    await session.driver.wait(async () => session.driver.executeScript('return !!document.querySelector("#root > *")'), 20_000);
    starts.push(performance.now() - t0);
    await session.stop();
    home.dispose();
  }
  const start = percentiles(starts);
  console.log(`start to interface ready (WebDriver session + window + first render), 5 runs: min ${Math.min(...starts).toFixed(0)} ms, median ${start.p50.toFixed(0)} ms`);

  const home = makeHome();
  const session = await startHost(home);
  const { driver } = session;
  const db = 'sqlite:cache.db';
  const call = (cmd: string, args: object) => ({ id: 1, cmd, args });
  await roundTrips(driver, call('sql_load', { url: db }), 1);
  await driver.executeAsyncScript(
    `const done = arguments[0];
     const h = window.webkit.messageHandlers.quorvia;
     (async () => {
       for (let i = 0; i < 100; i++) {
         await h.postMessage(JSON.stringify({ id: i, cmd: 'sql_execute', args: { db: 'sqlite:cache.db',
           query: 'INSERT INTO cache_entries VALUES (?, ?, ?, ?)', values: ['bench', 'k' + i, JSON.stringify({ i, name: 'Customer ' + i }), i] } }));
       }
     })().then(done, (e) => done(String(e)));`,
  );
  console.log(`bridge round trip, empty call (a select that returns no row): ${fmt(await roundTrips(driver, call('sql_select', { db, query: 'SELECT 1 WHERE 0', values: [] }), 2000))}`);
  console.log(`bridge round trip, 1-row select: ${fmt(await roundTrips(driver, call('sql_select', { db, query: "SELECT * FROM cache_entries WHERE entity_type = 'bench' LIMIT 1", values: [] }), 2000))}`);
  console.log(`bridge round trip, 100-row select: ${fmt(await roundTrips(driver, call('sql_select', { db, query: "SELECT * FROM cache_entries WHERE entity_type = 'bench'", values: [] }), 1000))}`);

  const upsertMs = (await driver.executeAsyncScript(
    `const done = arguments[0];
     const h = window.webkit.messageHandlers.quorvia;
     const sql = 'INSERT INTO cache_entries (entity_type, cache_key, payload_json, cached_at) VALUES (?, ?, ?, ?) ' +
       'ON CONFLICT(entity_type, cache_key) DO UPDATE SET payload_json = excluded.payload_json, cached_at = excluded.cached_at';
     (async () => {
       const t0 = performance.now();
       for (let i = 0; i < 1000; i++) {
         await h.postMessage(JSON.stringify({ id: i, cmd: 'sql_execute', args: { db: 'sqlite:cache.db', query: sql,
           values: ['upsert', 'k' + (i % 50), JSON.stringify({ i }), Date.now()] } }));
       }
       return performance.now() - t0;
     })().then(done, (e) => done(String(e)));`,
  )) as number;
  console.log(`1,000 single-statement upserts, one after another: ${upsertMs.toFixed(0)} ms total, ${(upsertMs / 1000).toFixed(3)} ms each`);
  await session.stop();
  home.dispose();

  const size = statSync(hostBinary).size;
  console.log(`binary size with resources: ${(size / 1024 / 1024).toFixed(2)} MiB (${size} bytes, ${hostBinary})`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
