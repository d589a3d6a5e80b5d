import { afterAll, beforeAll } from 'vitest';

/** jsdom lays nothing out; give scroll boxes a real size so the grid's virtualiser has a viewport. */
export function withGridViewport(size = { clientHeight: 360, clientWidth: 520 }): void {
  const saved = Object.keys(size).map((k) => [k, Object.getOwnPropertyDescriptor(HTMLElement.prototype, k)] as const);
  beforeAll(() => {
    for (const [k, v] of Object.entries(size)) Object.defineProperty(HTMLElement.prototype, k, { configurable: true, get: () => v });
  });
  afterAll(() => {
    for (const [k, d] of saved) if (d) Object.defineProperty(HTMLElement.prototype, k, d);
  });
}
