import type { CellPos, DataGridColumn, GridShape } from './types';

export type Direction = 'up' | 'down' | 'left' | 'right';

/** Only columns that declare a field and a type hold cells the user can reach. */
export function navigableColumns<R>(columns: readonly DataGridColumn<R>[]): number[] {
  return columns.flatMap((c, i) => (c.field !== undefined && c.type !== undefined ? [i] : []));
}

export function firstCell(shape: GridShape): CellPos | undefined {
  const col = shape.cols[0];
  return shape.rows > 0 && col !== undefined ? { row: 0, col } : undefined;
}

/** The next navigable cell in a direction, or the last one when `toEdge`; the cell itself at the edge. */
export function moveCell(pos: CellPos, dir: Direction, shape: GridShape, toEdge = false): CellPos {
  if (dir === 'up' || dir === 'down') {
    const last = shape.rows - 1;
    const row = dir === 'up' ? (toEdge ? 0 : pos.row - 1) : toEdge ? last : pos.row + 1;
    return { row: Math.max(0, Math.min(last, row)), col: pos.col };
  }
  const at = shape.cols.indexOf(pos.col);
  const last = shape.cols.length - 1;
  const index = dir === 'left' ? (toEdge ? 0 : at - 1) : toEdge ? last : at + 1;
  return { row: pos.row, col: shape.cols[Math.max(0, Math.min(last, index))] ?? pos.col };
}

export function samePos(a: CellPos, b: CellPos): boolean {
  return a.row === b.row && a.col === b.col;
}

/** A selection: the anchor (the selected cell) and the opposite corner of the range. */
export type CellRange = { anchor: CellPos; focus: CellPos };

export function collapsed(pos: CellPos): CellRange {
  return { anchor: pos, focus: pos };
}

export function inRange(range: CellRange, pos: CellPos): boolean {
  const { anchor: a, focus: f } = range;
  return (
    pos.row >= Math.min(a.row, f.row) &&
    pos.row <= Math.max(a.row, f.row) &&
    pos.col >= Math.min(a.col, f.col) &&
    pos.col <= Math.max(a.col, f.col)
  );
}

/** The navigable cells of a range in row-major order. */
export function rangeCells(range: CellRange, shape: GridShape): CellPos[] {
  const cells: CellPos[] = [];
  const top = Math.min(range.anchor.row, range.focus.row);
  const bottom = Math.max(range.anchor.row, range.focus.row);
  for (let row = top; row <= bottom; row++) {
    for (const col of shape.cols) if (inRange(range, { row, col })) cells.push({ row, col });
  }
  return cells;
}
