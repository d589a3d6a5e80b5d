import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

/** The built local workspace server; `make test` builds it before the client suite runs. */
export function serverBinary(): string {
  const candidates = [
    process.env.QUORVIA_SERVER_BIN,
    path.join(repo, 'build/server/quorvia-server'),
    path.join(repo, 'build-server/server/quorvia-server'),
  ].filter((p): p is string => Boolean(p));
  const found = candidates.find((p) => existsSync(p));
  if (!found) throw new Error(`Build the local server first (or set QUORVIA_SERVER_BIN): none of ${candidates.join(', ')}`);
  return found;
}

export type LocalServer = { origin: string; databaseFile: string; stop(): Promise<void>; remove(): void };

/** Starts the real server on a free loopback port over a new empty database, without demo data. */
export async function startLocalServer(): Promise<LocalServer> {
  const folder = mkdtempSync(path.join(tmpdir(), 'quorvia-client-'));
  const databaseFile = path.join(folder, 'server.db');
  const child = spawn(serverBinary(), ['--port', '0', '--db', databaseFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const origin = await new Promise<string>((resolve, reject) => {
    let seen = '';
    const onData = (chunk: Buffer) => {
      seen += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) resolve(match[1]!);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.once('exit', (code) => reject(new Error(`quorvia-server exited with ${code}:\n${seen}`)));
  });
  return {
    origin,
    databaseFile,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
