export const LOAD_FAILED = 'Failed to load connections. Check that the backend is reachable.';
export const SAVE_FAILED = 'Connection save failed. Check the fields and server configuration.';

/** Screens never list draft connections. */
export function visibleConnections<T extends { status: string }>(list: readonly T[]): T[] {
  return list.filter((c) => c.status !== 'draft');
}

export function replaceById<T extends { id: string }>(list: readonly T[], next: T): T[] {
  return list.map((x) => (x.id === next.id ? next : x));
}
