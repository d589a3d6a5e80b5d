// Start → drawn and memory: the desktop host against Chromium --app on the same interface
// bundle, alternately, on a display and loopback server of its own.
//
// "Drawn" is read from the screen: a reference of each program's settled screen is taken
// once, then each run polls rows of the display until they match it. Memory is the PSS of
// the program's whole process tree one second after it drew.
//
// bench/run.sh runs it inside a private network namespace (the loopback ports are ours)
// and each round holds the shared CPU lock. QUORVIA_BENCH_ROUNDS sets the rounds (5);
// QUORVIA_BENCH_HOSTS adds host binaries to compare ("name=path,name=path").
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer as createHttpServer, type Server } from 'node:http';
import { createConnection, createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import Database from 'better-sqlite3';
import { accounts } from '../../e2e/web/accounts';

const repo = resolve(import.meta.dirname, '../..');
const ROUNDS = Number(process.env.QUORVIA_BENCH_ROUNDS ?? 5);
// The shared CPU lock; QUORVIA_BENCH_LOCK= (empty) skips it for a quick check of the script itself.
const LOCK = process.env.QUORVIA_BENCH_LOCK ?? '/tmp/quorvia-cpu.lock';
const API_PORT = 8787; // fixed into the bundle at build time
const SERVER_PORT = 8788; // the real server, behind a proxy that notes the first request
const WEB_PORT = 4174;
const WEB_ORIGIN = `http://127.0.0.1:${WEB_PORT}`;
const WIDTH = 1440;
const HEIGHT = 900;
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

type Scenario = 'welcome' | 'dashboard';
type Temperature = 'cold' | 'warm';
type Sample = { toRequest: number; requestToDrawn: number; toDrawn: number; pssMb: number };
type Program = { name: string; launch: (home: string) => ChildProcess; cookie: (home: string, raw: string) => void };

const work = mkdtempSync(join(tmpdir(), 'quorvia-draw-'));
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const ms = (ns: bigint) => Number(ns) / 1e6;

// ---- display, watcher, lock -------------------------------------------------------------

function freeDisplay(): number {
  for (let n = 140; n < 240; n++) {
    if (!existsSync(`/tmp/.X${n}-lock`) && !existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
  throw new Error('no free X display number');
}

async function startDisplay(): Promise<{ display: string; stop: () => void }> {
  const n = freeDisplay();
  const xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-nolisten', 'tcp'], { stdio: 'ignore' });
  for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
  if (!existsSync(`/tmp/.X11-unix/X${n}`)) throw new Error('Xvfb did not start');
  return { display: `:${n}`, stop: () => xvfb.kill() };
}

// A desktop session always has a session bus; a bare display does not, and there the
// toolkit would autolaunch one (and the accessibility bus behind it) on every start of the
// host. Both programs get this one, which the accessibility bus then stays on, as on a
// desktop. QUORVIA_BENCH_SESSION_BUS=0 measures the bare display instead.
async function startSessionBus(): Promise<{ address: string; stop: () => void } | undefined> {
  if (process.env.QUORVIA_BENCH_SESSION_BUS === '0') return undefined;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise<string>((done, failed) => {
    bus.stdout.once('data', (chunk: Buffer) => done(chunk.toString().trim().split('\n')[0] ?? ''));
    bus.once('exit', (code) => failed(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { address, stop: () => bus.kill() };
}

function buildWatcher(): string {
  const source = join(repo, 'bench/host/screenwatch.c');
  const out = join(repo, 'build/bench/screenwatch');
  if (!existsSync(out) || statSync(out).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(join(repo, 'build/bench'), { recursive: true });
    execFileSync('cc', ['-O2', '-o', out, source, '-lX11']);
  }
  return out;
}

// Holds the shared CPU lock until the returned function is called.
// QUORVIA_BENCH_HOLD=all holds it once for the whole benchmark (a busy queue may not
// hand it back between rounds for minutes).
let heldThroughout = false;
async function holdLock(): Promise<() => void> {
  if (!LOCK || heldThroughout) return () => undefined;
  const holder = spawn('flock', [LOCK, 'sh', '-c', 'echo held; exec cat'], { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise<void>((done) => holder.stdout.once('data', () => done()));
  return () => holder.stdin.end();
}

// ---- servers ----------------------------------------------------------------------------

async function startWorkspaceServer(): Promise<ChildProcess> {
  const server = spawn(
    join(repo, 'build/server/quorvia-server'),
    ['--port', String(SERVER_PORT), '--db', join(work, 'server.db'), '--demo-data', join(repo, 'server/demo/data'),
      '--origins', `quorvia://app,${WEB_ORIGIN}`],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  await new Promise<void>((done, failed) => {
    let seen = '';
    const onData = (chunk: Buffer) => {
      seen += chunk.toString();
      if (seen.includes('listening on')) done();
    };
    server.stdout?.on('data', onData);
    server.stderr?.on('data', onData);
    server.once('exit', (code) => failed(new Error(`server exited with ${code}: ${seen}`)));
  });
  return server;
}

// The interface's API origin; passes bytes through and notes when the first request of a run came.
const requests = { first: undefined as bigint | undefined };
function startProxy(): Promise<ReturnType<typeof createTcpServer>> {
  const proxy = createTcpServer((client) => {
    const upstream = createConnection(SERVER_PORT, '127.0.0.1');
    client.once('data', () => {
      requests.first ??= process.hrtime.bigint();
    });
    client.pipe(upstream).pipe(client);
    const end = () => {
      client.destroy();
      upstream.destroy();
    };
    client.on('error', end);
    upstream.on('error', end);
  });
  return new Promise((done) => proxy.listen(API_PORT, '127.0.0.1', () => done(proxy)));
}

// The same built interface for Chromium, cached as a web host would: hashed assets for a year.
const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};
function startWebServer(dist: string): Promise<Server> {
  const server = createHttpServer((req, res) => {
    let path = new URL(req.url ?? '/', WEB_ORIGIN).pathname;
    if (path === '/' || !existsSync(join(dist, path)) || !extname(path)) path = '/index.html';
    const body = readFileSync(join(dist, path));
    res.writeHead(200, {
      'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream',
      'Cache-Control': path.startsWith('/assets/') ? 'public, max-age=31536000, immutable' : 'no-cache',
    });
    res.end(body);
  });
  return new Promise((done) => server.listen(WEB_PORT, '127.0.0.1', () => done(server)));
}

// A fresh refresh cookie for a kept session: each refresh rotates it, so every run gets its own.
const member = accounts.find((a) => !a.mfaRequired && a.role === 'owner') ?? accounts.find((a) => !a.mfaRequired);
async function freshRefreshCookie(): Promise<string> {
  if (!member) throw new Error('no demo account without MFA');
  const res = await fetch(`http://127.0.0.1:${SERVER_PORT}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: member.email, password: member.password, organization_slug: member.slug, remember_me: true }),
  });
  const cookie = res.headers.get('set-cookie') ?? '';
  const raw = /quorvia_refresh=([^;]+)/.exec(cookie)?.[1];
  if (!res.ok || !raw) throw new Error(`sign-in for the benchmark failed: ${res.status}`);
  return raw;
}

// ---- the two programs -------------------------------------------------------------------

const baseEnv = (): NodeJS.ProcessEnv => {
  const env = { ...process.env };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE; // the host decides for itself
  return env;
};

function hostHomeEnv(home: string): NodeJS.ProcessEnv {
  const env = baseEnv();
  env.HOME = home;
  env.XDG_CONFIG_HOME = join(home, '.config');
  env.XDG_DATA_HOME = join(home, '.local/share');
  env.XDG_CACHE_HOME = join(home, '.cache');
  return env;
}

function hostProgram(name: string, binary: string): Program {
  return {
    name,
    launch: (home) => spawn(binary, [], { env: hostHomeEnv(home), detached: true, stdio: 'ignore' }),
    cookie: (home, raw) => {
      const folder = join(home, '.local/share/com.kestrelon.quorvia');
      mkdirSync(folder, { recursive: true });
      const db = new Database(join(folder, 'cookies.sqlite'));
      db.exec(
        'CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, ' +
          'path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)',
      );
      db.prepare("DELETE FROM moz_cookies WHERE name = 'quorvia_refresh'").run();
      const now = Math.floor(Date.now() / 1000);
      db.prepare(
        "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, isSecure, isHttpOnly, sameSite) " +
          "VALUES ('quorvia_refresh', ?, '127.0.0.1', '/api/v1/auth', ?, ?, 0, 1, 0)",
      ).run(raw, now + 30 * 86400, now);
      db.close();
    },
  };
}

// Chromium counts microseconds from 1601.
const chromeTime = (unixMs: number) => BigInt(unixMs) * 1000n + 11644473600000000n;
let chromiumCookieTemplate: string | undefined;

const chromium: Program = {
  name: 'Chromium --app',
  launch: (home) =>
    spawn(
      '/usr/bin/chromium',
      [...CHROMIUM_FLAGS, `--user-data-dir=${join(home, 'chromium')}`, '--password-store=basic',
        `--window-size=${WIDTH},${HEIGHT}`, '--window-position=0,0', `--app=${WEB_ORIGIN}/index.html`],
      { env: { ...baseEnv(), HOME: home }, detached: true, stdio: 'ignore' },
    ),
  cookie: (home, raw) => {
    const file = join(home, 'chromium/Default/Cookies');
    if (!existsSync(file)) {
      if (!chromiumCookieTemplate) throw new Error('no Chromium cookie store to start from');
      mkdirSync(join(home, 'chromium/Default'), { recursive: true });
      copyFileSync(chromiumCookieTemplate, file);
    }
    const db = new Database(file);
    db.prepare("DELETE FROM cookies WHERE name = 'quorvia_refresh'").run();
    const columns = db.prepare('PRAGMA table_info(cookies)').all() as { name: string; notnull: number; dflt_value: unknown }[];
    const now = Date.now();
    const known: Record<string, unknown> = {
      creation_utc: chromeTime(now), host_key: '127.0.0.1', top_frame_site_key: '', name: 'quorvia_refresh',
      value: raw, encrypted_value: Buffer.alloc(0), path: '/api/v1/auth', expires_utc: chromeTime(now + 30 * 86400_000),
      is_secure: 0, is_httponly: 1, last_access_utc: chromeTime(now), has_expires: 1, is_persistent: 1, priority: 1,
      samesite: -1, source_scheme: 1, source_port: API_PORT, last_update_utc: chromeTime(now),
      source_type: 0, has_cross_site_ancestor: 0,
    };
    const row = columns.map((c) => (c.name in known ? known[c.name] : c.notnull && c.dflt_value === null ? 0 : null));
    db.prepare(`INSERT INTO cookies (${columns.map((c) => c.name).join(',')}) VALUES (${columns.map(() => '?').join(',')})`).run(...row);
    db.close();
  },
};

// ---- processes --------------------------------------------------------------------------

function processTable(): { pid: number; ppid: number; sid: number }[] {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.push({ pid: Number(entry), ppid: Number(fields[1]), sid: Number(fields[3]) });
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

// The program's processes: its descendants and whatever else runs in its session.
function processTree(root: number): number[] {
  const table = processTable();
  const tree = new Set([root]);
  for (const p of table) if (p.sid === root) tree.add(p.pid);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of table) {
      if (!tree.has(p.pid) && tree.has(p.ppid)) {
        tree.add(p.pid);
        grew = true;
      }
    }
  }
  return [...tree];
}

function treePssMb(root: number): number {
  let kb = 0;
  for (const pid of processTree(root)) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      kb += Number(match?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
}

async function stop(child: ChildProcess): Promise<void> {
  const pid = child.pid;
  if (!pid) return;
  const tree = processTree(pid);
  const exited = new Promise((done) => (child.exitCode === null ? child.once('exit', done) : done(null)));
  try {
    process.kill(-pid, 'SIGTERM');
  } catch {
    // already gone
  }
  await Promise.race([exited, sleep(3000)]);
  for (const p of tree) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {
      // gone
    }
  }
  await sleep(300);
}

// ---- runs -------------------------------------------------------------------------------

let watcher = '';
let display = '';

async function waitDrawn(ref: string): Promise<{ drawnAt: Promise<bigint>; ready: Promise<void> }> {
  const probe = spawn(watcher, ['wait', ref, '20000'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  probe.stdout.on('data', (c: Buffer) => (out += c.toString()));
  probe.stderr.on('data', (c: Buffer) => (err += c.toString()));
  const ready = new Promise<void>((done) => probe.once('spawn', () => done()));
  const drawnAt = new Promise<bigint>((done, failed) =>
    probe.once('exit', (code) => (code === 0 ? done(BigInt(out.trim())) : failed(new Error(`not drawn: ${err.trim()}`)))),
  );
  return { drawnAt, ready };
}

async function measure(program: Program, home: string, ref: string): Promise<Sample> {
  const { drawnAt, ready } = await waitDrawn(ref);
  await ready;
  await sleep(30);
  requests.first = undefined;
  const start = process.hrtime.bigint();
  const child = program.launch(home);
  try {
    const drawn = await drawnAt;
    await sleep(1000);
    const pssMb = treePssMb(child.pid ?? 0);
    const first = requests.first ?? drawn;
    return { toRequest: ms(first - start), requestToDrawn: ms(drawn - first), toDrawn: ms(drawn - start), pssMb };
  } finally {
    await stop(child);
  }
}

async function reference(program: Program, home: string, ref: string): Promise<void> {
  const child = program.launch(home);
  try {
    await sleep(7000);
    execFileSync(watcher, ['capture', ref, '8', '400'], { env: { ...process.env, DISPLAY: display }, stdio: 'inherit' });
  } finally {
    await stop(child);
  }
}

function freshHome(): string {
  return mkdtempSync(join(work, 'home-'));
}

type Key = `${string}|${Scenario}|${Temperature}`;
const results = new Map<Key, Sample[]>();

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
const stat = (xs: number[]) => `${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`;

function report(programs: Program[]): void {
  const peer = chromium.name;
  for (const scenario of ['welcome', 'dashboard'] as Scenario[]) {
    for (const temperature of ['cold', 'warm'] as Temperature[]) {
      console.log(`\n${scenario}, ${temperature}: median (min–max) over ${ROUNDS} rounds; ms, PSS in MB`);
      console.log('program | start → first API request | first request → drawn | start → drawn | PSS (tree)');
      const theirs = results.get(`${peer}|${scenario}|${temperature}`) ?? [];
      for (const program of programs) {
        const mine = results.get(`${program.name}|${scenario}|${temperature}`) ?? [];
        if (!mine.length) continue;
        let line = `${program.name} | ${stat(mine.map((s) => s.toRequest))} | ${stat(mine.map((s) => s.requestToDrawn))} | ` +
          `${stat(mine.map((s) => s.toDrawn))} | ${stat(mine.map((s) => s.pssMb))}`;
        if (program.name !== peer && theirs.length) {
          const time = median(mine.map((s) => s.toDrawn)) / median(theirs.map((s) => s.toDrawn));
          const memory = median(mine.map((s) => s.pssMb)) / median(theirs.map((s) => s.pssMb));
          line += ` | ratio to Chromium: time ${time.toFixed(2)}, memory ${memory.toFixed(2)}`;
        }
        console.log(line);
      }
    }
  }
}

async function main(): Promise<void> {
  const dist = join(repo, 'client/dist');
  const hosts = (process.env.QUORVIA_BENCH_HOSTS ?? `host=${join(repo, 'build/bin/quorvia')}`)
    .split(',')
    .map((entry) => entry.split('='))
    .map(([name, path]) => hostProgram(name, resolve(path)));
  const programs = [...hosts, chromium];
  watcher = buildWatcher();
  const screen = await startDisplay();
  display = screen.display;
  process.env.DISPLAY = display;
  const bus = await startSessionBus();
  if (bus) process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  else delete process.env.DBUS_SESSION_BUS_ADDRESS;
  const server = await startWorkspaceServer();
  const proxy = await startProxy();
  const web = await startWebServer(dist);
  const unlockAll = process.env.QUORVIA_BENCH_HOLD === 'all' ? await holdLock() : () => undefined;
  heldThroughout = process.env.QUORVIA_BENCH_HOLD === 'all';
  try {
    // References, which also warm each program's kept home for the warm rounds.
    const homes = new Map<string, string>();
    const refs = new Map<string, string>();
    const unlock = await holdLock();
    try {
      for (const program of programs) {
        for (const scenario of ['welcome', 'dashboard'] as Scenario[]) {
          const key = `${program.name}|${scenario}`;
          const home = freshHome();
          if (scenario === 'dashboard') program.cookie(home, await freshRefreshCookie());
          const ref = join(work, `ref-${programs.indexOf(program)}-${scenario}.bin`);
          await reference(program, home, ref);
          homes.set(key, home);
          refs.set(key, ref);
          if (program === chromium && scenario === 'welcome') {
            const store = join(home, 'chromium/Default/Cookies');
            if (existsSync(store)) {
              chromiumCookieTemplate = join(work, 'chromium-cookies-template');
              copyFileSync(store, chromiumCookieTemplate);
              const db = new Database(chromiumCookieTemplate);
              db.exec('DELETE FROM cookies');
              db.close();
            }
          }
        }
      }
    } finally {
      unlock();
    }
    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 ? [...programs].reverse() : programs;
      const unlockRound = await holdLock();
      try {
        for (const scenario of ['welcome', 'dashboard'] as Scenario[]) {
          for (const temperature of ['cold', 'warm'] as Temperature[]) {
            for (const program of order) {
              const key = `${program.name}|${scenario}`;
              const home = temperature === 'warm' ? (homes.get(key) ?? freshHome()) : freshHome();
              if (scenario === 'dashboard') program.cookie(home, await freshRefreshCookie());
              const sample = await measure(program, home, refs.get(key) ?? '');
              const list = results.get(`${program.name}|${scenario}|${temperature}`) ?? [];
              list.push(sample);
              results.set(`${program.name}|${scenario}|${temperature}`, list);
              if (temperature === 'cold') rmSync(home, { recursive: true, force: true });
              console.error(
                `round ${round + 1} ${scenario} ${temperature} ${program.name}: request ${sample.toRequest.toFixed(0)} ms, ` +
                  `drawn ${sample.toDrawn.toFixed(0)} ms, ${sample.pssMb.toFixed(0)} MB`,
              );
            }
          }
        }
      } finally {
        unlockRound();
      }
    }
    console.log(`\nMachine: ${readFileSync('/proc/cpuinfo', 'utf8').match(/model name\s*:\s*(.*)/)?.[1] ?? '?'}, shared with other work; each round held the CPU lock.`);
    console.log(bus ? 'Display with a session bus, as on a desktop.' : 'Bare display: no session bus.');
    report(programs);
  } finally {
    unlockAll();
    web.close();
    proxy.close();
    server.kill();
    bus?.stop();
    screen.stop();
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
