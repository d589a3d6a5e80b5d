import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../support/ports';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const serverBinary =
  process.env.QUORVIA_SERVER_BIN ??
  [path.join(repo, 'build/server/quorvia-server'), path.join(repo, 'build-server/server/quorvia-server')].find(existsSync) ??
  path.join(repo, 'build/server/quorvia-server');
// The shipped demo data plus the workspaces only these journeys use (merged by slug).
const demoSources = [path.join(repo, 'server/demo/data'), path.join(repo, 'e2e/web/data')];
const webDist = path.join(repo, 'out/web-dist');
const PREVIEW_ORIGIN = 'http://127.0.0.1:4173';

function waitForLine(child: ChildProcess, pattern: RegExp, what: string, ms = 60_000): Promise<string> {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start:\n${seen}`)), ms);
    const onData = (chunk: Buffer) => {
      seen += chunk.toString();
      const match = seen.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match[0]);
      }
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code}:\n${seen}`));
    });
  });
}

async function waitForHttp(url: string, child: ChildProcess, what: string, ms = 60_000): Promise<void> {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} exited with ${child.exitCode}`);
    const ok = await fetch(url).then((r) => r.ok, () => false);
    if (ok) return;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  throw new Error(`${what} did not answer at ${url}`);
}

function stop(child: ChildProcess | undefined) {
  if (child?.pid && child.exitCode === null) child.kill('SIGTERM');
}

export default async function globalSetup() {
  if (!existsSync(serverBinary)) {
    throw new Error(`Build the local server first: ${serverBinary} is missing.`);
  }
  const port = await freePort();
  const apiOrigin = `http://127.0.0.1:${port}`;
  process.env.QUORVIA_E2E_API = apiOrigin;

  const build = spawnSync(
    'npx',
    ['vite', 'build', '--config', 'client/vite.config.ts', '--outDir', webDist, '--emptyOutDir', '--logLevel', 'warn'],
    { cwd: repo, env: { ...process.env, QUORVIA_API_ORIGIN: apiOrigin }, stdio: 'inherit' },
  );
  if (build.status !== 0) throw new Error('Building the interface failed.');

  const dataDir = mkdtempSync(path.join(tmpdir(), 'quorvia-e2e-'));
  const demoData = path.join(dataDir, 'demo');
  mkdirSync(demoData);
  for (const source of demoSources) {
    for (const file of readdirSync(source).filter((f) => f.endsWith('.json'))) {
      if (existsSync(path.join(demoData, file))) throw new Error(`Two demo files are named ${file}`);
      copyFileSync(path.join(source, file), path.join(demoData, file));
    }
  }
  const server = spawn(
    serverBinary,
    ['--port', String(port), '--db', path.join(dataDir, 'server.db'), '--demo-data', demoData, '--origins', PREVIEW_ORIGIN],
    { cwd: repo, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  // vite itself, not the npx wrapper, so stopping it frees the port.
  const preview = spawn(
    process.execPath,
    [path.join(repo, 'node_modules/vite/bin/vite.js'), 'preview', '--config', 'client/vite.config.ts', '--outDir', webDist, '--host', '127.0.0.1', '--port', '4173', '--strictPort'],
    { cwd: repo, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  try {
    await Promise.all([
      waitForLine(server, /listening on http:\/\/127\.0\.0\.1:\d+/, 'quorvia-server'),
      waitForHttp(`${PREVIEW_ORIGIN}/`, preview, 'vite preview'),
    ]);
  } catch (error) {
    stop(server);
    stop(preview);
    throw error;
  }

  return async () => {
    stop(preview);
    stop(server);
    rmSync(dataDir, { recursive: true, force: true });
  };
}
