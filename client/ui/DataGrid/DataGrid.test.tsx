import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { DataGrid } from './DataGrid';
import { withGridViewport } from './testViewport';
import type { DataGridColumn, GridValues } from './types';

type Row = { id: string; name: string };

const columns: DataGridColumn<Row>[] = [
  { id: 'name', header: 'Name', width: 200, render: (r) => r.name },
  { id: 'price', header: 'Price', field: 'price', type: 'number', placeholder: '0.00', cellLabel: (r) => `Price of ${r.name}` },
  { id: 'stock', header: 'Stock', field: 'stock', type: 'number', cellLabel: (r) => `Stock of ${r.name}` },
];

const rowsOf = (n: number): Row[] => Array.from({ length: n }, (_, i) => ({ id: `r${i}`, name: `Row ${i}` }));
const valuesOf = (rows: Row[]): GridValues =>
  Object.fromEntries(rows.flatMap((r, i) => [[`rows.${r.id}.price`, (i + 1) * 10], [`rows.${r.id}.stock`, i + 1]]));

function Harness({ rows = rowsOf(3), cols = columns, onChange }: { rows?: Row[]; cols?: DataGridColumn<Row>[]; onChange?: (v: GridValues) => void }) {
  const [values, setValues] = useState(() => valuesOf(rows));
  return (
    <div>
      <button type="button">Before</button>
      <DataGrid
        label="Test grid"
        rows={rows}
        rowKey={(r) => r.id}
        rowPath={(r) => `rows.${r.id}`}
        columns={cols}
        values={values}
        onValuesChange={(next) => {
          setValues(next);
          onChange?.(next);
        }}
      />
      <button type="button">After</button>
    </div>
  );
}

withGridViewport();

const grid = () => screen.getByRole('grid', { name: 'Test grid' });
const cell = (row: number, col: number) => {
  const r = grid().querySelector(`[role="row"][aria-rowindex="${row + 2}"]`) as HTMLElement;
  return within(r).getAllByRole('gridcell').find((c) => c.getAttribute('aria-colindex') === String(col + 1)) as HTMLElement;
};
const selected = () =>
  within(grid())
    .getAllByRole('gridcell')
    .filter((c) => c.getAttribute('aria-selected') === 'true')
    .map((c) => `${Number(c.closest('[role="row"]')!.getAttribute('aria-rowindex')) - 2},${Number(c.getAttribute('aria-colindex')) - 1}`);
const shown = (row: number, col: number) => cell(row, col).textContent;

function setup(props: Parameters<typeof Harness>[0] = {}) {
  const user = userEvent.setup();
  const onChange = vi.fn();
  render(<Harness {...props} onChange={onChange} />);
  return { user, onChange };
}

describe('DataGrid keyboard', () => {
  it.each([
    ['starts at the first editable cell', '', ['0,1']],
    ['arrows move and stay at the edge', '{ArrowRight}{ArrowRight}{ArrowDown}', ['1,2']],
    ['Ctrl+arrow jumps to the last cell', '{Control>}{ArrowDown}{/Control}', ['2,1']],
    ['Tab moves right, Shift+Tab left', '{Tab}{ArrowDown}{Shift>}{Tab}{/Shift}', ['1,1']],
    ['Shift+Down extends the range', '{Shift>}{ArrowDown}{ArrowDown}{/Shift}', ['0,1', '1,1', '2,1']],
    ['a plain arrow collapses it again', '{Shift>}{ArrowDown}{/Shift}{ArrowRight}', ['0,2']],
  ])('%s', async (_, keys, expected) => {
    const { user } = setup();
    grid().focus();
    if (keys) await user.keyboard(keys);
    expect(selected()).toEqual(expected);
    expect(grid()).toHaveAttribute('aria-activedescendant', cell(Number(expected[0]![0]), Number(expected[0]![2])).id);
  });

  it('Enter edits, commits and moves down, and stops at the last row', async () => {
    const { user, onChange } = setup();
    grid().focus();
    await user.keyboard('{Enter}');
    const editor = screen.getByRole('textbox', { name: 'Price of Row 0' });
    expect(editor).toHaveFocus();
    await user.clear(editor);
    await user.keyboard('15{Enter}');
    expect(screen.getByRole('textbox', { name: 'Price of Row 1' })).toHaveFocus();
    await user.keyboard('{Enter}{Enter}');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(grid()).toHaveFocus();
    expect(selected()).toEqual(['2,1']);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.lastCall?.[0]).toMatchObject({ 'rows.r0.price': 15, 'rows.r1.price': 20 });
  });

  it('Escape restores the value the cell had when editing began', async () => {
    const { user, onChange } = setup();
    grid().focus();
    await user.keyboard('9');
    expect(screen.getByRole('textbox', { name: 'Price of Row 0' })).toHaveValue('9');
    await user.keyboard('9{Escape}');
    expect(shown(0, 1)).toBe('10');
    expect(onChange).not.toHaveBeenCalled();
    expect(grid()).toHaveFocus();
  });

  it('a number cell commits on blur as one step', async () => {
    const { user } = setup();
    grid().focus();
    await user.keyboard('{Enter}{Control>}a{/Control}42');
    await user.click(screen.getByRole('button', { name: 'After' }));
    expect(shown(0, 1)).toBe('42');
    grid().focus();
    await user.keyboard('{Control>}z{/Control}');
    expect(shown(0, 1)).toBe('10');
    await user.keyboard('{Control>}{Shift>}z{/Shift}{/Control}');
    expect(shown(0, 1)).toBe('42');
  });

  it('Space empties a number cell and opens it; Delete empties the range; each is one undo step', async () => {
    const { user } = setup();
    grid().focus();
    await user.keyboard(' ');
    expect(screen.getByRole('textbox', { name: 'Price of Row 0' })).toHaveValue('');
    await user.keyboard('{Escape}');
    expect(shown(0, 1)).toBe('0.00'); // the placeholder
    await user.keyboard('{ArrowRight}{Shift>}{ArrowDown}{ArrowDown}{/Shift}{Delete}');
    expect([0, 1, 2].map((r) => shown(r, 2))).toEqual(['', '', '']);
    await user.keyboard('{Control>}z{/Control}');
    expect([0, 1, 2].map((r) => shown(r, 2))).toEqual(['1', '2', '3']);
    await user.keyboard('{Control>}z{/Control}');
    expect(shown(0, 1)).toBe('10');
  });

  it('Ctrl+Alt+. and Ctrl+Alt+, leave the grid forwards and backwards', async () => {
    const { user } = setup();
    grid().focus();
    await user.keyboard('{Control>}{Alt>}.{/Alt}{/Control}');
    expect(screen.getByRole('button', { name: 'After' })).toHaveFocus();
    grid().focus();
    await user.keyboard('{Control>}{Alt>},{/Alt}{/Control}');
    expect(screen.getByRole('button', { name: 'Before' })).toHaveFocus();
  });
});

describe('DataGrid clipboard', () => {
  const clipboard = (text = '') => ({ getData: vi.fn(() => text), setData: vi.fn() });

  it('copies the range row-major as tab-joined text', () => {
    setup();
    fireEvent.mouseDown(cell(0, 1));
    fireEvent.mouseDown(cell(1, 2), { shiftKey: true });
    const data = clipboard();
    fireEvent.copy(grid(), { clipboardData: data });
    expect(data.setData).toHaveBeenCalledWith('text/plain', '10\t1\t20\t2');
    // While a cell is edited the editor's own copy applies.
    fireEvent.doubleClick(cell(0, 1));
    const inEditor = clipboard();
    fireEvent.copy(screen.getByRole('textbox'), { clipboardData: inEditor });
    expect(inEditor.setData).not.toHaveBeenCalled();
  });

  it('repeats pasted values over the range as one step, and refuses text in number cells', async () => {
    const { user } = setup();
    fireEvent.mouseDown(cell(0, 1));
    fireEvent.mouseDown(cell(2, 2), { shiftKey: true });
    fireEvent.paste(grid(), { clipboardData: clipboard('1\t2\t3') });
    expect([0, 1, 2].flatMap((r) => [shown(r, 1), shown(r, 2)])).toEqual(['1', '2', '3', '1', '2', '3']);
    fireEvent.paste(grid(), { clipboardData: clipboard('5\tfive') });
    expect([0, 1, 2].flatMap((r) => [shown(r, 1), shown(r, 2)])).toEqual(['1', '2', '3', '1', '2', '3']);
    await user.keyboard('{Control>}z{/Control}');
    expect([0, 1, 2].flatMap((r) => [shown(r, 1), shown(r, 2)])).toEqual(['10', '1', '20', '2', '30', '3']);
  });
});

describe('DataGrid mouse', () => {
  it('presses select, drags extend, Shift+press extends from the anchor', () => {
    setup();
    fireEvent.mouseDown(cell(1, 1));
    expect(selected()).toEqual(['1,1']);
    fireEvent.mouseEnter(cell(2, 2));
    fireEvent.mouseUp(document);
    expect(selected()).toEqual(['1,1', '1,2', '2,1', '2,2']);
    fireEvent.mouseEnter(cell(0, 1)); // no longer dragging
    fireEvent.mouseDown(cell(0, 2), { shiftKey: true });
    expect(selected()).toEqual(['0,1', '0,2', '1,1', '1,2']);
    expect(grid()).toHaveFocus();
  });

  it('the fill handle copies the anchor into the dragged-over cells as one step', async () => {
    const { user } = setup();
    fireEvent.mouseDown(cell(0, 1));
    const handle = cell(0, 1).querySelector('.datagrid-fill') as HTMLElement;
    fireEvent.mouseDown(handle);
    fireEvent.mouseEnter(cell(1, 1));
    fireEvent.mouseEnter(cell(2, 2));
    fireEvent.mouseUp(document);
    expect([0, 1, 2].flatMap((r) => [shown(r, 1), shown(r, 2)])).toEqual(['10', '10', '10', '10', '10', '10']);
    await user.keyboard('{Control>}z{/Control}');
    expect([0, 1, 2].flatMap((r) => [shown(r, 1), shown(r, 2)])).toEqual(['10', '1', '20', '2', '30', '3']);
  });
});

describe('DataGrid virtualisation', () => {
  it('renders the visible rows and columns plus their overscan, and follows the anchor', async () => {
    const wide: DataGridColumn<Row>[] = [
      columns[0]!,
      ...Array.from({ length: 30 }, (_, i) => ({ id: `c${i}`, header: `C${i}`, field: `c${i}`, type: 'number' as const })),
    ];
    const { user } = setup({ rows: rowsOf(200), cols: wide });
    const rendered = () => grid().querySelectorAll('[role="rowgroup"]:last-child > [role="row"]').length;
    const headers = () => within(grid()).getAllByRole('columnheader').length;
    // 360 px less the 40 px header shows 8 rows; 520 px shows the pinned column and 2 more.
    expect(rendered()).toBeLessThanOrEqual(8 + 5 + 1);
    expect(headers()).toBeLessThanOrEqual(3 + 3 + 1);
    expect(grid()).toHaveAttribute('aria-rowcount', '201');
    grid().focus();
    await user.keyboard('{Control>}{ArrowDown}{/Control}');
    await act(async () => {});
    expect(cell(199, 1)).toHaveAttribute('aria-selected', 'true');
    expect(rendered()).toBeLessThanOrEqual(8 + 5 + 1 + 1);
  });
});
