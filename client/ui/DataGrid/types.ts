import type { ReactNode } from 'react';

export type GridCellType = 'number' | 'text' | 'boolean';

/** A number cell holds a number, null when empty, or the text a user typed that is not a number yet. */
export type GridValue = number | string | boolean | null;

/** The form model: one value per field path such as "variants.v1.price". */
export type GridValues = Readonly<Record<string, GridValue>>;

export type DataGridColumn<R> = {
  id: string;
  header: ReactNode;
  /** The field below the row's path; with `type` it makes the column's cells navigable. */
  field?: string;
  type?: GridCellType;
  /** Pixels; 160 when absent, never more than 320. */
  width?: number;
  placeholder?: string;
  /** Content of cells that hold no field, such as the pinned name column. */
  render?: (row: R) => ReactNode;
  /** Accessible name of one cell's editor, such as "Price of Size 40". */
  cellLabel?: (row: R) => string;
};

export type CellPos = { row: number; col: number };

/** The navigable cell grid the rules work on: row count and the navigable column indices. */
export type GridShape = { rows: number; cols: readonly number[] };

export type CellChange = { path: string; before: GridValue; after: GridValue };

/** One undoable user action: every cell it changed. */
export type HistoryStep = readonly CellChange[];
