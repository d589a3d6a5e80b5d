import type { CellChange, GridValue, GridValues, HistoryStep } from './types';

/** How many undoable steps are kept. */
export const HISTORY_LIMIT = 19;

export type History = { undo: readonly HistoryStep[]; redo: readonly HistoryStep[] };

export const emptyHistory: History = { undo: [], redo: [] };

/** The changes that writing `next` would make; cells that keep their value are left out. */
export function stepOf(values: GridValues, next: ReadonlyMap<string, GridValue>): HistoryStep {
  const changes: CellChange[] = [];
  for (const [path, after] of next) {
    const before = values[path] ?? null;
    if (!Object.is(before, after)) changes.push({ path, before, after });
  }
  return changes;
}

/** A new step goes on top (the oldest falls off past the limit) and the redo history empties. */
export function record(history: History, step: HistoryStep): History {
  if (step.length === 0) return history;
  return { undo: [...history.undo, step].slice(-HISTORY_LIMIT), redo: [] };
}

export type Travel = { history: History; writes: Record<string, GridValue> };

export function undo(history: History): Travel | undefined {
  const step = history.undo.at(-1);
  if (!step) return undefined;
  return {
    history: { undo: history.undo.slice(0, -1), redo: [...history.redo, step] },
    writes: Object.fromEntries(step.map((c) => [c.path, c.before])),
  };
}

export function redo(history: History): Travel | undefined {
  const step = history.redo.at(-1);
  if (!step) return undefined;
  return {
    history: { undo: [...history.undo, step].slice(-HISTORY_LIMIT), redo: history.redo.slice(0, -1) },
    writes: Object.fromEntries(step.map((c) => [c.path, c.after])),
  };
}
