// The local server and the built interface on free loopback ports, for the Chromium benchmarks.
import { chromium, type Browser, type Page } from '@playwright/test';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../../e2e/support/ports';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export type Account = { email: string; password: string; slug: string };

export type Stack = {
  api: string;
  web: string;
  /** A scratch folder removed by stop(). */
  work: string;
  /** Starts the server on demoDir (plus any extra arguments) and resolves once it listens. */
  startServer: (demoDir: string, extra?: string[]) => Promise<void>;
  /** Builds the interface against this server and serves it; resolves once it answers. */
  startInterface: () => Promise<void>;
  stop: () => void;
};

function serverBinary(): string {
  const found =
    process.env.QUORVIA_SERVER_BIN ??
    [path.join(repo, 'build/server/quorvia-server'), path.join(repo, 'build-server/server/quorvia-server')].find(existsSync);
  if (!found || !existsSync(found)) throw new Error('Build the local server first (build/server/quorvia-server).');
  return found;
}

// Seeding tens of thousands of records takes minutes on a busy machine.
async function waitFor(what: string, child: { child: ChildProcess; out: () => string }, ready: () => Promise<boolean>, ms = 600_000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.child.exitCode !== null) throw new Error(`${what} exited with ${child.child.exitCode}:\n${child.out()}`);
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`${what} did not start:\n${child.out()}`);
}

export async function openStack(name: string): Promise<Stack> {
  const binary = serverBinary();
  const [apiPort, webPort] = [await freePort(), await freePort()];
  const api = `http://127.0.0.1:${apiPort}`;
  const web = `http://127.0.0.1:${webPort}`;
  const work = mkdtempSync(path.join(tmpdir(), `quorvia-bench-${name}-`));
  const children: ChildProcess[] = [];

  // Output is always read: the server logs every request, and a full pipe would stall it.
  const run = (command: string, args: string[]) => {
    const child = spawn(command, args, { cwd: repo, stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(child);
    let out = '';
    child.stdout?.on('data', (d: Buffer) => (out = (out + d.toString()).slice(-4096)));
    child.stderr?.on('data', (d: Buffer) => (out = (out + d.toString()).slice(-4096)));
    return { child, out: () => out };
  };

  return {
    api,
    web,
    work,
    async startServer(demoDir, extra = []) {
      const server = run(binary, ['--port', String(apiPort), '--db', path.join(work, 'server.db'), '--demo-data', demoDir, '--origins', web, ...extra]);
      await waitFor('quorvia-server', server, async () => /listening on/.test(server.out()));
    },
    async startInterface() {
      const dist = path.join(work, 'web-dist');
      const built = spawnSync(
        'npx',
        ['vite', 'build', '--config', 'client/vite.config.ts', '--outDir', dist, '--emptyOutDir', '--logLevel', 'warn', '--bypass-lock'],
        { cwd: repo, env: { ...process.env, QUORVIA_API_ORIGIN: api }, stdio: 'inherit' },
      );
      if (built.status !== 0) throw new Error('building the interface failed');
      // exec, so stop()'s SIGTERM reaches vite itself rather than only the shell.
      const preview = run('sh', [
        '-c',
        `exec node_modules/.bin/vite preview --config client/vite.config.ts --outDir "${dist}" --host 127.0.0.1 --port ${webPort} --strictPort --bypass-lock`,
      ]);
      await waitFor('vite preview', preview, () => fetch(`${web}/`).then((r) => r.ok, () => false));
    },
    stop() {
      for (const c of children) if (c.exitCode === null) c.kill('SIGTERM');
      rmSync(work, { recursive: true, force: true });
    },
  };
}

/** An access token for the account, signed in through the API. */
export async function apiToken(api: string, account: Account): Promise<string> {
  const login = await fetch(`${api}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password, organization_slug: account.slug, remember_me: false }),
  });
  if (!login.ok) throw new Error(`sign-in for ${account.email} answered ${login.status}`);
  return ((await login.json()) as { access_token: string }).access_token;
}

/** The first demo workspace's owner. */
export function demoOwner(): Account {
  type Doc = { workspaces: { slug: string; members?: { email: string; password: string; role: string }[] }[] };
  const doc = JSON.parse(readFileSync(path.join(repo, 'server/demo/data/workspaces.json'), 'utf8')) as Doc;
  const workspace = doc.workspaces[0];
  const owner = workspace?.members?.find((m) => m.role === 'owner');
  if (!workspace || !owner) throw new Error('the demo data has no first workspace owner');
  return { email: owner.email, password: owner.password, slug: workspace.slug };
}

/**
 * Signs in through the form, as a user does, and waits for the dashboard. The launch plan that
 * greets a browser session's first e-mail sign-in counts as shown: it would cover the screens
 * measured.
 */
export async function signInThroughForm(page: Page, account: Account) {
  await page.addInitScript(() => window.sessionStorage.setItem('og_shown', '1'));
  await page.goto('/login');
  await page.getByLabel('Work email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByLabel('Workspace URL').fill(account.slug);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.waitForURL(/\/app\/dashboard$/);
}

/** Runs a benchmark's main and exits non-zero with its error when it fails. */
export function run(main: () => Promise<void>) {
  main().catch((error: unknown) => {
    console.error(error);
    process.exit(1);
  });
}

/** Headless Chromium as the benchmarks run it (CHROMIUM names another binary). */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
}
