/**
 * The records of one kind the store holds: the list a screen shows and the full records
 * opened, each once (the full copy wins), list order first.
 */
export function loadedRecords<T extends { id: string }>(listed: readonly T[], full: readonly T[]): T[] {
  const byId = new Map(full.map((r) => [r.id, r]));
  const out = listed.map((r) => byId.get(r.id) ?? r);
  const seen = new Set(out.map((r) => r.id));
  return [...out, ...full.filter((r) => !seen.has(r.id))];
}
