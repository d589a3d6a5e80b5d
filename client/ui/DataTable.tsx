import { tableFeatures, useTable, type ColumnDef, type RowData } from '@tanstack/react-table';
import { useMemo, useState, type ReactNode } from 'react';
import { BulkToolbar, type BulkAction } from './BulkToolbar';
import { PaginationFooter } from './PaginationFooter';
import { RowActionsMenu, type RowAction } from './RowActionsMenu';
import type { SortEntry } from './listQuery';
import { SelectCheckbox } from './SelectCheckbox';
import { EmptyPanel, ErrorState, type EmptyReason } from './states';
import { TableSkeleton } from './TableSkeleton';
import './table.css';

export type DataTableColumn<Row> = {
  id: string;
  header: string | (() => ReactNode);
  cell: (row: Row) => ReactNode;
  width?: number;
};

export type { BulkAction, RowAction };

export type DataTableProps<Row> = {
  rows: readonly Row[];
  columns: readonly DataTableColumn<Row>[];
  totalRows: number;
  pageIndex: number;
  pageSize: number;
  sorting?: SortEntry[];
  loading?: boolean;
  error?: { message?: string } | null;
  onPageChange: (pageIndex: number) => void;
  onPageSizeChange: (size: number) => void;
  onSortingChange?: (sorting: SortEntry[]) => void;
  onRetry?: () => void;
  rowId: keyof Row & string;
  rowActions?: readonly RowAction<Row>[];
  bulkActions?: readonly BulkAction<Row>[];
  emptyReason?: EmptyReason;
  emptyTitle?: string;
  emptyDescription?: string;
  emptyAction?: ReactNode;
  caption?: string;
};

const features = tableFeatures({});

function widthOf<Row>(columns: readonly DataTableColumn<Row>[], id: string) {
  const width = columns.find((column) => column.id === id)?.width;
  return width ? { width } : undefined;
}

function useTableModel<Row extends RowData>(rows: readonly Row[], columns: readonly DataTableColumn<Row>[], rowId: keyof Row & string) {
  const columnDefs = useMemo(
    () =>
      columns.map(
        (column): ColumnDef<typeof features, Row> => ({
          id: column.id,
          header: column.header,
          cell: ({ row }) => column.cell(row.original),
        }),
      ),
    [columns],
  );
  const data = useMemo(() => [...rows], [rows]);
  return useTable({
    features,
    columns: columnDefs,
    data,
    getRowId: (row: Row) => String(row[rowId]),
  });
}

export function DataTable<Row extends RowData>(props: DataTableProps<Row>) {
  const { rows, columns, loading, error, onRetry, rowId, rowActions = [], bulkActions = [] } = props;
  const table = useTableModel(rows, columns, rowId);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());

  if (loading) return <TableSkeleton columnCount={columns.length} />;
  if (error) {
    return (
      <ErrorState
        title="Failed to load data"
        description={error.message || 'An error occurred while loading this table. Please try again.'}
        action={
          <button type="button" className="btn btn-secondary" onClick={onRetry}>
            Try again
          </button>
        }
      />
    );
  }

  const selectable = bulkActions.length > 0;
  const modelRows = table.getRowModel().rows;
  const pageIds = modelRows.map((row) => row.id);
  const selectedRows = modelRows.filter((row) => selected.has(row.id)).map((row) => row.original);
  const allSelected = pageIds.length > 0 && pageIds.every((id) => selected.has(id));
  const someSelected = !allSelected && pageIds.some((id) => selected.has(id));
  const columnCount = columns.length + (selectable ? 1 : 0) + (rowActions.length > 0 ? 1 : 0);

  const toggleRow = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const toggleAll = () => setSelected(allSelected ? new Set() : new Set(pageIds));

  return (
    <div className="data-table">
      {selectable && selectedRows.length > 0 ? (
        <BulkToolbar actions={bulkActions} rows={selectedRows} onClear={() => setSelected(new Set())} />
      ) : null}
      <div className="data-table-scroll">
        <table aria-rowcount={props.totalRows}>
          {props.caption ? <caption className="sr-only">{props.caption}</caption> : null}
          <thead>
            {table.getHeaderGroups().map((group) => (
              <tr key={group.id}>
                {selectable ? (
                  <th className="col-select" style={{ width: 36 }}>
                    <SelectCheckbox
                      label="Select all rows"
                      checked={allSelected ? true : someSelected ? 'indeterminate' : false}
                      onToggle={toggleAll}
                    />
                  </th>
                ) : null}
                {group.headers.map((header) => (
                  <th key={header.id} style={widthOf(columns, header.column.id)}>
                    {header.isPlaceholder ? null : <table.FlexRender header={header} />}
                  </th>
                ))}
                {rowActions.length > 0 ? (
                  <th className="col-actions">
                    <span className="sr-only">Actions</span>
                  </th>
                ) : null}
              </tr>
            ))}
          </thead>
          <tbody>
            {modelRows.length === 0 ? (
              <tr>
                <td colSpan={columnCount} className="data-table-empty">
                  <EmptyPanel
                    reason={props.emptyReason}
                    title={props.emptyTitle}
                    description={props.emptyDescription}
                    action={props.emptyAction}
                  />
                </td>
              </tr>
            ) : (
              modelRows.map((row, position) => (
                <tr
                  key={row.id}
                  className={selected.has(row.id) ? 'is-selected' : undefined}
                  aria-selected={selectable ? selected.has(row.id) : undefined}
                  style={{ animationDelay: `${Math.min(position, 8) * 24}ms` }}
                >
                  {selectable ? (
                    <td className="col-select" onClick={(event) => event.stopPropagation()}>
                      <SelectCheckbox label="Select row" checked={selected.has(row.id)} onToggle={() => toggleRow(row.id)} />
                    </td>
                  ) : null}
                  {row.getAllCells().map((cell) => (
                    <td key={cell.id}>
                      <table.FlexRender cell={cell} />
                    </td>
                  ))}
                  {rowActions.length > 0 ? (
                    <td className="col-actions">
                      <RowActionsMenu actions={rowActions} row={row.original} />
                    </td>
                  ) : null}
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      {modelRows.length > 0 ? (
        <PaginationFooter
          totalRows={props.totalRows}
          pageIndex={props.pageIndex}
          pageSize={props.pageSize}
          onPageChange={props.onPageChange}
          onPageSizeChange={props.onPageSizeChange}
        />
      ) : null}
    </div>
  );
}
