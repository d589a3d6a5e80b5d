import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DataTable, type DataTableColumn, type DataTableProps } from './DataTable';

afterEach(cleanup);

type Row = { id: string; name: string; archived: boolean };
const rows: Row[] = [
  { id: 'r1', name: 'Amina', archived: false },
  { id: 'r2', name: 'Brian', archived: true },
];
const columns: DataTableColumn<Row>[] = [{ id: 'name', header: 'Name', cell: (row) => row.name }];

function renderTable(props: Partial<DataTableProps<Row>> = {}) {
  const handlers = { onPageChange: vi.fn(), onPageSizeChange: vi.fn(), onRetry: vi.fn() };
  render(<DataTable rows={rows} columns={columns} totalRows={2} pageIndex={0} pageSize={20} rowId="id" {...handlers} {...props} />);
  return handlers;
}

describe('DataTable', () => {
  it('draws only the skeleton while loading', () => {
    renderTable({ loading: true });
    expect(screen.getByRole('status', { name: 'Loading table data' })).toHaveAttribute('aria-busy', 'true');
    expect(screen.queryByText('Amina')).toBeNull();
  });

  it('draws the error panel with a retry', async () => {
    const { onRetry } = renderTable({ error: new Error('API error 500: boom') });
    expect(screen.getByRole('heading', { name: 'Failed to load data' })).toBeInTheDocument();
    expect(screen.getByText('API error 500: boom')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(onRetry).toHaveBeenCalledOnce();
  });

  it('shows the empty panel for its reason and no footer', () => {
    renderTable({ rows: [], totalRows: 0, emptyReason: 'no_filter_match' });
    expect(screen.getByRole('heading', { name: 'No matches' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Next page' })).toBeNull();
  });

  it('reads "No results" and 1 / 1 with every paging button disabled when the total is 0', () => {
    renderTable({ totalRows: 0 });
    expect(screen.getByText('No results')).toBeInTheDocument();
    expect(screen.getByText('1 / 1')).toBeInTheDocument();
    for (const name of ['First page', 'Previous page', 'Next page', 'Last page']) {
      expect(screen.getByRole('button', { name })).toBeDisabled();
    }
  });

  it('selects rows for bulk actions and hands them over', async () => {
    const onAction = vi.fn();
    renderTable({ bulkActions: [{ label: 'Archive', onAction }] });
    await userEvent.click(screen.getAllByRole('checkbox', { name: 'Select row' })[1]!);
    const toolbar = screen.getByRole('toolbar', { name: '1 row selected' });
    expect(screen.getByRole('checkbox', { name: 'Select all rows' })).toHaveAttribute('data-state', 'indeterminate');
    await userEvent.click(within(toolbar).getByRole('button', { name: 'Archive' }));
    expect(onAction).toHaveBeenCalledWith([rows[1]]);
    await userEvent.click(screen.getByRole('checkbox', { name: 'Select all rows' }));
    expect(screen.getByRole('toolbar', { name: '2 rows selected' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Clear selection' }));
    expect(screen.queryByRole('toolbar')).toBeNull();
  });

  it('keeps a disabled row action in the menu, where choosing it does nothing', async () => {
    const onAction = vi.fn();
    renderTable({ rowActions: [{ label: 'Archive', onAction, disabled: (row) => row.archived, destructive: true }] });
    await userEvent.click(screen.getAllByRole('button', { name: 'Row actions' })[1]!);
    const item = await screen.findByRole('menuitem', { name: 'Archive' });
    expect(item).toHaveAttribute('aria-disabled', 'true');
    await userEvent.click(item);
    expect(onAction).not.toHaveBeenCalled();

    await userEvent.click(screen.getAllByRole('button', { name: 'Row actions' })[0]!);
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Archive' }));
    expect(onAction).toHaveBeenCalledWith(rows[0]);
  });
});
