import type { GridCellType, GridValue } from './types';

export function displayText(value: GridValue | undefined): string {
  if (value === null || value === undefined) return '';
  return String(value);
}

/** What clearing a cell leaves behind. */
export function clearedValue(type: GridCellType): GridValue {
  if (type === 'number') return null;
  return type === 'text' ? '' : false;
}

/**
 * An edited cell's text as its value. Text that is not a number is kept as typed so that it is
 * neither lost nor silently zeroed; the form that saves decides what to do with it.
 */
export function valueFromEdit(text: string, type: GridCellType): GridValue {
  if (type !== 'number') return text;
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : text;
}

const TRUE_TEXTS = new Set(['true', 'yes', '1']);
const FALSE_TEXTS = new Set(['false', 'no', '0', '']);

/** Pasted text as a cell value, or undefined when the cell cannot take it. */
export function valueFromPaste(text: string, type: GridCellType): GridValue | undefined {
  const trimmed = text.trim();
  if (type === 'text') return text;
  if (type === 'boolean') {
    const lower = trimmed.toLowerCase();
    return TRUE_TEXTS.has(lower) ? true : FALSE_TEXTS.has(lower) ? false : undefined;
  }
  if (trimmed === '') return null;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : undefined;
}

/** The range's values as plain text: row-major, tab-joined, absent values empty. */
export function copyText(values: readonly (GridValue | undefined)[]): string {
  return values.map(displayText).join('\t');
}

/** Pasted text split into values, repeated from the first when the range has more cells. */
export function distributePaste(text: string, cellCount: number): string[] {
  const values = text.replace(/\r?\n$/, '').split(/\t|\r?\n/);
  return Array.from({ length: cellCount }, (_, i) => values[i % values.length] ?? '');
}

/** Every pasted value converted for its cell, or undefined when any one is refused. */
export function pasteValues(text: string, types: readonly GridCellType[]): GridValue[] | undefined {
  const texts = distributePaste(text, types.length);
  const values: GridValue[] = [];
  for (const [i, type] of types.entries()) {
    const value = valueFromPaste(texts[i] ?? '', type);
    if (value === undefined) return undefined;
    values.push(value);
  }
  return values;
}
