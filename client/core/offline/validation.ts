export type MutationShape = { idempotencyKey: string; path: string; body?: unknown };

const SENSITIVE_KEY = /token|password|secret|cookie|authorization|credential/i;
// A query string or fragment ends the path as well.
const OUTBOUND_PATH = /\/(messages|send)([/?#]|$)/i;

function checkBody(value: unknown, seen: Set<object>): void {
  if (value === null || typeof value !== 'object') return;
  if (seen.has(value)) throw new Error('Offline mutation payload contains a circular value.');
  seen.add(value);
  if (Array.isArray(value)) {
    for (const item of value) checkBody(item, seen);
    return;
  }
  for (const [key, item] of Object.entries(value)) {
    if (SENSITIVE_KEY.test(key)) throw new Error('Offline mutation payload contains a sensitive credential field.');
    checkBody(item, seen);
  }
}

/** Throws the first broken rule's message; nothing is stored for a refused write. */
export function validateMutation(input: MutationShape): void {
  if (input.idempotencyKey.trim() === '') throw new Error('Offline mutations require an idempotency key.');
  if (!input.path.startsWith('/api/v1/')) throw new Error('Offline mutation path must be an API path.');
  if (OUTBOUND_PATH.test(input.path)) throw new Error('Outbound message mutations are not queueable offline.');
  checkBody(input.body, new Set());
}
