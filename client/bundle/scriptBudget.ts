import { brotliCompressSync, constants } from 'node:zlib';
import type { Plugin } from 'vite';

/** Brotli bytes the initial interface script may take: the entry chunk and what it imports statically. */
export const INITIAL_SCRIPT_BUDGET = 250_000;

type Chunk = { type: 'chunk'; fileName: string; code: string; isEntry: boolean; imports: string[] };
type Output = Record<string, Chunk | { type: 'asset' }>;

export function brotliSize(text: string): number {
  return brotliCompressSync(Buffer.from(text), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}

/** The entry chunks and every chunk they import statically: what runs before the first screen. */
export function initialChunks(output: Output): Chunk[] {
  const chunks = new Map(Object.values(output).flatMap((c) => (c.type === 'chunk' ? [[c.fileName, c]] : [])));
  const seen = new Set<string>();
  const pending = [...chunks.values()].filter((c) => c.isEntry).map((c) => c.fileName);
  while (pending.length) {
    const name = pending.pop() as string;
    if (seen.has(name)) continue;
    seen.add(name);
    pending.push(...(chunks.get(name)?.imports ?? []));
  }
  return [...seen].flatMap((name) => chunks.get(name) ?? []);
}

/** Fails the build when the initial script outgrows the budget; feature screens must stay lazy. */
export function scriptBudget(budget = INITIAL_SCRIPT_BUDGET): Plugin {
  return {
    name: 'quorvia-script-budget',
    apply: 'build',
    generateBundle(_options, bundle) {
      const initial = initialChunks(bundle as unknown as Output);
      const bytes = initial.reduce((sum, c) => sum + brotliSize(c.code), 0);
      const summary = `initial script ${(bytes / 1000).toFixed(1)} kB Brotli in ${initial.length} chunk(s), budget ${budget / 1000} kB`;
      if (bytes > budget) this.error(`${summary}: load the new code lazily (a feature's routes in its manifest)`);
      this.info(summary);
    },
  };
}
