/** Amounts as the workspace shows them: en-KE currency format with exactly two decimals. */
export function formatMoney(value: number | string | null | undefined, currency = 'KES', compact = false): string {
  if (value === null || value === undefined || value === '') return 'N/A';
  const n = typeof value === 'number' ? value : Number.parseFloat(value);
  if (!Number.isFinite(n)) return 'N/A';
  const code = currency || 'KES';
  try {
    if (compact && Math.abs(n) >= 1_000_000) {
      return new Intl.NumberFormat('en-KE', { style: 'currency', currency: code, notation: 'compact', maximumFractionDigits: 1 }).format(n);
    }
    return new Intl.NumberFormat('en-KE', { style: 'currency', currency: code, minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(n);
  } catch {
    return `${code} ${n.toFixed(2)}`;
  }
}

/** The order form's whole-unit money text: "KES 1,250". */
export function wholeUnitMoney(value: number): string {
  const n = Number.isFinite(value) ? value : 0;
  return `KES ${new Intl.NumberFormat('en-KE', { maximumFractionDigits: 0 }).format(Math.round(n))}`;
}

/** Digit grouping for counts. */
export function groupDigits(n: number): string {
  return new Intl.NumberFormat('en-KE').format(n);
}

/** A money value typed by a user: finite, not negative, at most two decimals. */
export function moneyInputProblem(raw: string): string | undefined {
  const t = raw.trim();
  if (t === '') return undefined;
  if (!/^\d+(\.\d+)?$/.test(t)) return 'Enter a valid non-negative amount.';
  if (/\.\d{3,}$/.test(t) && !/\.\d{2}0+$/.test(t)) return 'Use at most two decimals.';
  return undefined;
}
