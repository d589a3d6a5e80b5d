import type { Database } from '../host/bridge';

/** Opens the database on first use and keeps the handle, or the failure, for the process's life. */
export function databaseOnce(load: () => Promise<Database>): () => Promise<Database> {
  let opened: Promise<Database> | undefined;
  return () => {
    opened ??= load();
    return opened;
  };
}
