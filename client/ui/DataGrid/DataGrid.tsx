import { useVirtualizer, defaultRangeExtractor, type Range } from '@tanstack/react-virtual';
import { useEffect, useEffectEvent, useId, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import './DataGrid.css';
import { focusOutside } from './focus';
import { handleGridKey } from './keys';
import { navigableColumns, samePos } from './navigation';
import type { CellPos, DataGridColumn, GridValues } from './types';
import { CellEditor, CellText } from './cells';
import { useGridModel } from './useGridModel';

export const ROW_HEIGHT = 40;
export const MAX_GRID_HEIGHT = 360;
const DEFAULT_WIDTH = 160;
const MAX_WIDTH = 320;

export type DataGridProps<R> = {
  label: string;
  rows: readonly R[];
  rowKey: (row: R) => string;
  /** The path of a row's fields in the form model, such as "variants.v1". */
  rowPath: (row: R) => string;
  columns: readonly DataGridColumn<R>[];
  values: GridValues;
  onValuesChange: (next: GridValues) => void;
};

const widthOf = (c: DataGridColumn<unknown>) => Math.min(c.width ?? DEFAULT_WIDTH, MAX_WIDTH);

/** Always render the pinned first column and the anchor's row or column, even when scrolled away. */
const keeping = (extra: readonly number[]) => (range: Range) =>
  [...new Set([...extra, ...defaultRangeExtractor(range)])].sort((a, b) => a - b);

/** A spreadsheet-like editing grid over a form model whose fields are addressed by path. */
export function DataGrid<R>({ label, rows, rowKey, rowPath, columns, values, onValuesChange }: DataGridProps<R>) {
  const id = useId();
  const gridRef = useRef<HTMLDivElement>(null);
  const drag = useRef<'range' | 'fill' | undefined>(undefined);
  const [fillTarget, setFillTarget] = useState<CellPos>();
  const shape = { rows: rows.length, cols: navigableColumns(columns) };
  const pathOf = (pos: CellPos) => `${rowPath(rows[pos.row] as R)}.${columns[pos.col]?.field ?? ''}`;
  const typeOf = (pos: CellPos) => columns[pos.col]?.type ?? 'text';
  const model = useGridModel({ shape, pathOf, typeOf, values, onValuesChange });
  const anchor = model.range?.anchor;
  const pinnedWidth = columns[0] ? widthOf(columns[0] as DataGridColumn<unknown>) : 0;

  // The grid's own memoisation is by hand; nothing here relies on the compiler.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rowVirtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => gridRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 5,
    paddingStart: ROW_HEIGHT,
    scrollPaddingStart: ROW_HEIGHT,
    rangeExtractor: keeping(anchor ? [anchor.row] : []),
  });
  const colVirtualizer = useVirtualizer({
    horizontal: true,
    count: columns.length,
    getScrollElement: () => gridRef.current,
    estimateSize: (i) => widthOf(columns[i] as DataGridColumn<unknown>),
    overscan: 3,
    scrollPaddingStart: pinnedWidth,
    rangeExtractor: keeping(anchor ? [0, anchor.col] : [0]),
  });

  const anchorRow = anchor?.row;
  const anchorCol = anchor?.col;
  useEffect(() => {
    if (anchorRow !== undefined) rowVirtualizer.scrollToIndex(anchorRow);
    if (anchorCol !== undefined && anchorCol > 0) colVirtualizer.scrollToIndex(anchorCol);
  }, [anchorRow, anchorCol, rowVirtualizer, colVirtualizer]);

  const refocus = () => gridRef.current?.focus({ preventScroll: true });
  const onGridKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== gridRef.current) return;
    const leave = (to: 'after' | 'before') => gridRef.current && focusOutside(gridRef.current, to);
    if (handleGridKey(e, model, typeOf, leave)) e.preventDefault();
  };

  const onCopy = useEffectEvent((e: ClipboardEvent) => {
    if (document.activeElement !== gridRef.current || !e.clipboardData) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', model.copy());
  });
  const onPaste = useEffectEvent((e: ClipboardEvent) => {
    if (document.activeElement !== gridRef.current || !e.clipboardData) return;
    e.preventDefault();
    model.paste(e.clipboardData.getData('text/plain'));
  });
  const onMouseUp = useEffectEvent(() => {
    if (drag.current === 'fill' && fillTarget) model.fill(fillTarget);
    drag.current = undefined;
    setFillTarget(undefined);
  });
  useEffect(() => {
    // Clipboard events reach the element holding the page's selection, not the focused grid.
    const copy = (e: ClipboardEvent) => onCopy(e);
    const paste = (e: ClipboardEvent) => onPaste(e);
    const up = () => onMouseUp();
    document.addEventListener('copy', copy);
    document.addEventListener('paste', paste);
    document.addEventListener('mouseup', up);
    return () => {
      document.removeEventListener('copy', copy);
      document.removeEventListener('paste', paste);
      document.removeEventListener('mouseup', up);
    };
  }, []);

  const pointer = {
    down: (e: MouseEvent, pos: CellPos) => {
      if (e.button !== 0 || (model.editing && samePos(model.editing.pos, pos))) return;
      e.preventDefault();
      model.commitEdit();
      model.select(pos, e.shiftKey);
      drag.current = 'range';
      refocus();
    },
    enter: (pos: CellPos) => {
      if (drag.current === 'range') model.select(pos, true);
      else if (drag.current === 'fill') setFillTarget(pos);
    },
    fill: (e: MouseEvent) => {
      e.preventDefault();
      e.stopPropagation();
      drag.current = 'fill';
      setFillTarget(anchor);
    },
    edit: (pos: CellPos) => {
      if (typeOf(pos) !== 'boolean') model.beginEdit(pos);
    },
  };
  const fillArea = fillTarget && anchor ? { anchor, focus: fillTarget } : undefined;
  const cellId = (pos: CellPos) => `${id}-${pos.row}-${pos.col}`;
  const virtualCols = colVirtualizer.getVirtualItems();
  const totalWidth = colVirtualizer.getTotalSize();

  const cellAt = (row: number, col: number): ReactNode => {
    const column = columns[col] as DataGridColumn<R>;
    const record = rows[row] as R;
    const style = { width: widthOf(column as DataGridColumn<unknown>) };
    if (column.field === undefined || column.type === undefined) {
      return (
        <div key={column.id} role="rowheader" aria-colindex={col + 1} className={cellClass(col, false)} style={style}>
          {column.render?.(record)}
        </div>
      );
    }
    const pos = { row, col };
    const selected = model.isSelected(pos);
    const isAnchor = anchor !== undefined && samePos(anchor, pos);
    const filling = fillArea !== undefined && inArea(fillArea, pos);
    return (
      <div
        key={column.id}
        id={cellId(pos)}
        role="gridcell"
        tabIndex={-1}
        aria-colindex={col + 1}
        aria-selected={selected}
        className={`${cellClass(col, true)}${selected ? ' is-selected' : ''}${isAnchor ? ' is-anchor' : ''}${filling ? ' is-filling' : ''}`}
        style={positioned(col, colVirtualizer.getVirtualItems(), style)}
        onMouseDown={(e) => pointer.down(e, pos)}
        onMouseEnter={() => pointer.enter(pos)}
        onDoubleClick={() => pointer.edit(pos)}
      >
        {model.editing && samePos(model.editing.pos, pos) ? (
          <CellEditor model={model} column={column} label={column.cellLabel?.(record) ?? String(column.id)} refocus={refocus} />
        ) : (
          <CellText value={model.valueAt(pos)} column={column} />
        )}
        {isAnchor && !model.editing ? <span className="datagrid-fill" aria-hidden="true" onMouseDown={pointer.fill} /> : null}
      </div>
    );
  };

  return (
    <div
      ref={gridRef}
      role="grid"
      tabIndex={0}
      aria-label={label}
      aria-multiselectable="true"
      aria-rowcount={rows.length + 1}
      aria-colcount={columns.length}
      aria-activedescendant={anchor && !model.editing ? cellId(anchor) : undefined}
      className="datagrid"
      style={{ maxHeight: MAX_GRID_HEIGHT }}
      onKeyDown={onGridKeyDown}
    >
      <div className="datagrid-body" style={{ width: totalWidth, height: rowVirtualizer.getTotalSize() }}>
        <div role="rowgroup" className="datagrid-head" style={{ width: totalWidth }}>
          <div role="row" aria-rowindex={1} className="datagrid-row">
            {virtualCols.map((vc) => {
              const column = columns[vc.index] as DataGridColumn<R>;
              return (
                <div
                  key={column.id}
                  role="columnheader"
                  aria-colindex={vc.index + 1}
                  className={`${cellClass(vc.index, false)}${column.type === 'number' ? ' is-number' : ''}`}
                  style={positioned(vc.index, virtualCols, { width: vc.size })}
                >
                  {column.header}
                </div>
              );
            })}
          </div>
        </div>
        <div role="rowgroup">
          {rowVirtualizer.getVirtualItems().map((vr) => (
            <div
              key={rowKey(rows[vr.index] as R)}
              role="row"
              aria-rowindex={vr.index + 2}
              className="datagrid-row"
              style={{ position: 'absolute', top: vr.start, width: totalWidth }}
            >
              {virtualCols.map((vc) => cellAt(vr.index, vc.index))}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

const cellClass = (col: number, editable: boolean) =>
  `datagrid-cell${col === 0 ? ' is-pinned' : ''}${editable ? ' is-editable' : ''}`;

/** The pinned column stays in the flow (sticky); every other column sits at its virtual offset. */
function positioned(col: number, items: readonly { index: number; start: number }[], style: { width: number }) {
  if (col === 0) return style;
  const start = items.find((i) => i.index === col)?.start ?? 0;
  return { ...style, position: 'absolute' as const, top: 0, left: start };
}

function inArea(area: { anchor: CellPos; focus: CellPos }, pos: CellPos): boolean {
  const within = (v: number, a: number, b: number) => v >= Math.min(a, b) && v <= Math.max(a, b);
  return within(pos.row, area.anchor.row, area.focus.row) && within(pos.col, area.anchor.col, area.focus.col);
}
