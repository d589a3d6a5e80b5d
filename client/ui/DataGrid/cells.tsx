import type { GridModel } from './useGridModel';
import { handleEditorKey } from './keys';
import { samePos } from './navigation';
import type { DataGridColumn, GridValues } from './types';
import { displayText } from './values';

export function CellText<R>({ value, column }: { value: GridValues[string] | undefined; column: DataGridColumn<R> }) {
  if (column.type === 'boolean') return <span className="datagrid-bool">{value === true ? 'Yes' : 'No'}</span>;
  const text = displayText(value);
  if (text === '') return <span className="datagrid-placeholder">{column.placeholder ?? ''}</span>;
  return <span className={column.type === 'number' ? 'datagrid-number' : undefined}>{text}</span>;
}

type CellEditorProps<R> = { model: GridModel; column: DataGridColumn<R>; label: string; refocus: () => void };

export function CellEditor<R>({ model, column, label, refocus }: CellEditorProps<R>) {
  const editing = model.editing;
  if (!editing) return null;
  return (
    <input
      // Focused when it appears: editing starts from the keyboard or a double click on the cell.
      ref={(el) => el?.focus({ preventScroll: true })}
      className={column.type === 'number' ? 'datagrid-editor is-number' : 'datagrid-editor'}
      data-datagrid-editor=""
      type="text"
      inputMode={column.type === 'number' ? 'decimal' : undefined}
      aria-label={label}
      placeholder={column.placeholder}
      value={editing.text}
      onChange={(e) => model.setEditText(e.target.value)}
      onKeyDown={(e) => {
        if (handleEditorKey(e, model, refocus)) {
          e.preventDefault();
          e.stopPropagation();
        }
      }}
      onBlur={() => {
        // The editor may already have moved to another cell by Enter or a click.
        if (model.editingRef.current && samePos(model.editingRef.current.pos, editing.pos)) model.commitEdit();
      }}
    />
  );
}
