/** Readers for wire records, which arrive as untyped JSON. */
export type WireRecord = Record<string, unknown>;

export function asRecord(value: unknown): WireRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as WireRecord) : {};
}

export function asList(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

/** Absent, null and empty read as undefined. */
export function optionalText(value: unknown): string | undefined {
  const t = value === null || value === undefined ? '' : text(value);
  return t === '' ? undefined : t;
}

export function items(answer: unknown): unknown[] {
  return asList(asRecord(answer).items);
}
