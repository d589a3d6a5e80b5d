import type { KeyboardEvent } from 'react';
import type { Direction } from './navigation';
import type { CellPos, GridCellType } from './types';
import type { GridModel } from './useGridModel';

const ARROWS: Record<string, Direction> = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' };

export type LeaveDirection = 'after' | 'before';

/** Keys while the grid has focus and no cell is being edited; true when the key was used. */
export function handleGridKey(
  e: KeyboardEvent,
  model: GridModel,
  typeOf: (pos: CellPos) => GridCellType,
  leave: (to: LeaveDirection) => void,
): boolean {
  const mod = e.ctrlKey || e.metaKey;
  const anchor = model.range?.anchor;
  if (!anchor) return false;
  if (mod && e.altKey && (e.key === '.' || e.code === 'Period' || e.key === ',' || e.code === 'Comma')) {
    leave(e.key === '.' || e.code === 'Period' ? 'after' : 'before');
    return true;
  }
  if (mod && e.key.toLowerCase() === 'z') {
    if (e.shiftKey) model.redo();
    else model.undo();
    return true;
  }
  const arrow = ARROWS[e.key];
  if (arrow) {
    if (e.shiftKey && (arrow === 'up' || arrow === 'down')) model.extend(arrow);
    else model.move(arrow, mod);
    return true;
  }
  if (mod || e.altKey) return false;
  return handlePlainKey(e, model, anchor, typeOf(anchor));
}

function handlePlainKey(e: KeyboardEvent, model: GridModel, anchor: CellPos, type: GridCellType): boolean {
  switch (e.key) {
    case 'Tab': {
      // At the row's edge Tab leaves the grid as it would anywhere else.
      const at = model.shape.cols.indexOf(anchor.col);
      const inner = e.shiftKey ? at > 0 : at < model.shape.cols.length - 1;
      if (inner) model.move(e.shiftKey ? 'left' : 'right', false);
      return inner;
    }
    case 'Enter':
    case 'F2':
      if (type === 'boolean') model.toggle(anchor);
      else model.beginEdit(anchor);
      return true;
    case ' ':
      if (type === 'number') model.clearAndEdit(anchor);
      else if (type === 'boolean') model.toggle(anchor);
      else model.beginEdit(anchor);
      return true;
    case 'Delete':
    case 'Backspace':
      model.clearRange();
      return true;
    default:
      return startTyping(e.key, model, anchor, type);
  }
}

/** A printable key opens the cell with that character, as spreadsheets do. */
function startTyping(key: string, model: GridModel, anchor: CellPos, type: GridCellType): boolean {
  if (key.length !== 1 || type === 'boolean') return false;
  if (type === 'number' && !/[0-9.-]/.test(key)) return false;
  model.beginEdit(anchor, key);
  return true;
}

/** Keys inside a cell editor; true when the key was used. */
export function handleEditorKey(e: KeyboardEvent, model: GridModel, refocus: () => void): boolean {
  if (e.key === 'Enter') {
    model.commitEdit(e.shiftKey ? 'up' : 'down');
    if (!model.editingRef.current) refocus();
    return true;
  }
  if (e.key === 'Escape') {
    model.cancelEdit();
    refocus();
    return true;
  }
  if (e.key === 'Tab') {
    model.commitEdit();
    model.move(e.shiftKey ? 'left' : 'right', false);
    refocus();
    return true;
  }
  return false;
}
