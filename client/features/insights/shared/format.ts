/** Digit grouping for counts, as the workspace's locale writes them. */
export function groupDigits(n: number): string {
  return new Intl.NumberFormat('en-KE').format(n);
}

/** Amounts in the en-KE currency format with exactly two decimals; "N/A" for no amount. */
export function formatMoney(value: unknown, currency = 'KES'): string {
  if (value === null || value === undefined || value === '') return 'N/A';
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number.parseFloat(value) : Number.NaN;
  if (!Number.isFinite(n)) return 'N/A';
  const code = currency || 'KES';
  try {
    return new Intl.NumberFormat('en-KE', { style: 'currency', currency: code, minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(n);
  } catch {
    return `${code} ${n.toFixed(2)}`;
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function asRecord(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

export function asList(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function asNumber(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function asText(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

/** "open_tickets" → "open tickets". */
export function spaced(key: string): string {
  return key.replaceAll('_', ' ');
}
