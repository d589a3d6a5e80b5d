/** Client side of the desktop host's message channel. */

export type SqlValue = string | number | null;
export type SqlRow = Record<string, SqlValue>;
export type ExecuteResult = { rowsAffected: number; lastInsertId: number };

/** A handle on the host's SQLite database; every operation is an async request. */
export type Database = {
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
  select<R extends SqlRow = SqlRow>(query: string, values?: SqlValue[]): Promise<R[]>;
  close(): Promise<boolean>;
};

export const CACHE_DB_URL = 'sqlite:cache.db';

type HostHandler = { postMessage(text: string): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorvia?: HostHandler } };
  }
}

function hostHandler(): HostHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.quorvia;
}

export function isHostAvailable(): boolean {
  return hostHandler() !== undefined;
}

let nextId = 0;

/** Sends one command to the host; rejects with the host's failure text. */
export async function invokeHost<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
  const handler = hostHandler();
  if (!handler) throw new Error('The desktop host is not available.');
  nextId += 1;
  const answer = await handler.postMessage(JSON.stringify({ id: nextId, cmd, args }));
  return (typeof answer === 'string' ? JSON.parse(answer) : answer) as T;
}

function databaseHandle(db: string): Database {
  return {
    execute: (query, values = []) => invokeHost<ExecuteResult>('sql_execute', { db, query, values }),
    select: <R extends SqlRow>(query: string, values: SqlValue[] = []) =>
      invokeHost<R[]>('sql_select', { db, query, values }),
    close: () => invokeHost<boolean>('sql_close', { db }),
  };
}

/** Opens the database through the host, which applies its migrations; fails without the host. */
export async function loadDatabase(url: string = CACHE_DB_URL): Promise<Database> {
  const handle = await invokeHost<string>('sql_load', { url });
  return databaseHandle(typeof handle === 'string' && handle !== '' ? handle : url);
}

/** Hands a web, mail or telephone address to the system; the host refuses other schemes. */
export async function openExternalUrl(url: string): Promise<void> {
  await invokeHost<null>('open_url', { url });
}
