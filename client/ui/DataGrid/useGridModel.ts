import { useRef, useState } from 'react';
import { emptyHistory, record, redo, stepOf, undo, type History } from './history';
import { collapsed, firstCell, inRange, moveCell, rangeCells, samePos, type CellRange, type Direction } from './navigation';
import type { CellPos, GridCellType, GridShape, GridValue, GridValues } from './types';
import { clearedValue, copyText, displayText, pasteValues, valueFromEdit, valueFromPaste } from './values';

export type Editing = { pos: CellPos; text: string; original: GridValue };

export type GridModelInput = {
  shape: GridShape;
  pathOf: (pos: CellPos) => string;
  typeOf: (pos: CellPos) => GridCellType;
  values: GridValues;
  onValuesChange: (next: GridValues) => void;
};

/** Selection, editing and history of a grid over a form model; no DOM in here. */
export function useGridModel({ shape, pathOf, typeOf, values, onValuesChange }: GridModelInput) {
  const [chosen, setRange] = useState<CellRange | undefined>(undefined);
  const [editing, setEditingState] = useState<Editing | undefined>(undefined);
  const [history, setHistory] = useState<History>(emptyHistory);
  // Read by blur handlers, which may run after the editor has already moved on.
  const editingRef = useRef<Editing | undefined>(undefined);

  const start = firstCell(shape);
  const range = chosen && chosen.anchor.row < shape.rows && chosen.focus.row < shape.rows ? chosen : start && collapsed(start);
  const valueAt = (pos: CellPos) => values[pathOf(pos)] ?? null;

  const setEditing = (next: Editing | undefined) => {
    editingRef.current = next;
    setEditingState(next);
  };
  const write = (writes: Map<string, GridValue>) => {
    const step = stepOf(values, writes);
    if (step.length === 0) return;
    setHistory((h) => record(h, step));
    onValuesChange({ ...values, ...Object.fromEntries(writes) });
  };
  const travel = (next: ReturnType<typeof undo>) => {
    if (!next) return;
    setHistory(next.history);
    onValuesChange({ ...values, ...next.writes });
  };
  const writeCells = (cells: readonly CellPos[], valueOf: (pos: CellPos, i: number) => GridValue | undefined) => {
    const writes = new Map<string, GridValue>();
    cells.forEach((pos, i) => {
      const value = valueOf(pos, i);
      if (value !== undefined) writes.set(pathOf(pos), value);
    });
    write(writes);
  };

  const beginEdit = (pos: CellPos, text?: string) => {
    const original = valueAt(pos);
    setRange(collapsed(pos));
    setEditing({ pos, text: text ?? displayText(original), original });
  };
  /** Writes the editor's text as one step; `then` moves the editor, undefined stops editing. */
  const commitEdit = (then?: 'up' | 'down') => {
    const current = editingRef.current;
    if (!current) return;
    const value = valueFromEdit(current.text, typeOf(current.pos));
    const step = stepOf({ [pathOf(current.pos)]: current.original }, new Map([[pathOf(current.pos), value]]));
    if (step.length > 0) {
      setHistory((h) => record(h, step));
      onValuesChange({ ...values, [pathOf(current.pos)]: value });
    }
    const next = then ? moveCell(current.pos, then, shape) : current.pos;
    if (then && !samePos(next, current.pos)) {
      const nextValue = values[pathOf(next)] ?? null;
      setRange(collapsed(next));
      setEditing({ pos: next, text: displayText(nextValue), original: nextValue });
    } else setEditing(undefined);
  };

  return {
    shape,
    range,
    editing,
    valueAt,
    isSelected: (pos: CellPos) => (range ? inRange(range, pos) : false),
    select: (pos: CellPos, extend: boolean) => setRange(extend && range ? { anchor: range.anchor, focus: pos } : collapsed(pos)),
    move: (dir: Direction, toEdge: boolean) => range && setRange(collapsed(moveCell(range.anchor, dir, shape, toEdge))),
    extend: (dir: 'up' | 'down') => range && setRange({ anchor: range.anchor, focus: moveCell(range.focus, dir, shape) }),
    beginEdit,
    setEditText: (text: string) => editingRef.current && setEditing({ ...editingRef.current, text }),
    commitEdit,
    cancelEdit: () => setEditing(undefined),
    /** Empties a number cell as one step and opens it for typing. */
    clearAndEdit: (pos: CellPos) => {
      writeCells([pos], () => clearedValue(typeOf(pos)));
      setRange(collapsed(pos));
      setEditing({ pos, text: '', original: clearedValue(typeOf(pos)) });
    },
    toggle: (pos: CellPos) => writeCells([pos], () => valueAt(pos) !== true),
    clearRange: () => range && writeCells(rangeCells(range, shape), (pos) => clearedValue(typeOf(pos))),
    copy: () => (range ? copyText(rangeCells(range, shape).map(valueAt)) : ''),
    /** False when some value does not suit its cell; then nothing changes. */
    paste: (text: string) => {
      if (!range) return false;
      const cells = rangeCells(range, shape);
      const pasted = pasteValues(text, cells.map(typeOf));
      if (!pasted) return false;
      writeCells(cells, (_, i) => pasted[i]);
      return true;
    },
    /** Copies the anchor's value into every cell from the anchor to `target`, as one step. */
    fill: (target: CellPos) => {
      if (!range) return;
      const source = range.anchor;
      const text = displayText(valueAt(source));
      const area = { anchor: source, focus: target };
      writeCells(rangeCells(area, shape), (pos) =>
        samePos(pos, source) ? undefined : typeOf(pos) === typeOf(source) ? valueAt(source) : valueFromPaste(text, typeOf(pos)),
      );
      setRange(area);
    },
    undo: () => travel(undo(history)),
    redo: () => travel(redo(history)),
    editingRef,
  };
}

export type GridModel = ReturnType<typeof useGridModel>;
