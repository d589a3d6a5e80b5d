const SENSITIVE_WORDS = ['token', 'secret', 'password', 'credential', 'authorization', 'cookie', 'jwt', 'key', 'payload', 'stack', 'trace'];
const LIMIT = 160;
const KEEP = 157;
const MAX_METADATA_ROWS = 20;

export function isSensitiveKey(key: string): boolean {
  const lower = key.toLowerCase();
  return SENSITIVE_WORDS.some((word) => lower.includes(word));
}

function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return String(value);
  }
}

/** What an audit table shows for one value: never a secret, never an endless line. */
export function displayValue(key: string, value: unknown): string {
  if (isSensitiveKey(key)) return 'Masked';
  if (value === null || value === undefined) return 'N/A';
  const text = textOf(value);
  if (text === '') return 'N/A';
  return text.length > LIMIT ? `${text.slice(0, KEEP)}…` : text;
}

/** The metadata rows an event page may show: only keys with no sensitive word, at most 20. */
export function safeMetadata(metadata: Record<string, unknown>): { key: string; value: string }[] {
  return Object.entries(metadata)
    .filter(([key]) => !isSensitiveKey(key))
    .slice(0, MAX_METADATA_ROWS)
    .map(([key, value]) => ({ key, value: displayValue(key, value) }));
}
