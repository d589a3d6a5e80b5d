import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT, emptyHistory, record, redo, stepOf, undo, type History } from './history';
import { firstCell, moveCell, navigableColumns, rangeCells, type Direction } from './navigation';
import type { CellPos, GridShape } from './types';
import { copyText, distributePaste, pasteValues, valueFromEdit } from './values';

// Column 0 is a pinned label; 1 and 3 are editable; 2 is display-only.
const shape: GridShape = { rows: 4, cols: [1, 3] };

describe('navigation', () => {
  it('reaches only columns with a field and a type, starting at the first such cell', () => {
    const cols = navigableColumns([
      { id: 'name', header: 'Name' },
      { id: 'price', header: 'Price', field: 'price', type: 'number' },
      { id: 'note', header: 'Note', field: 'note' },
      { id: 'on', header: 'On', field: 'on', type: 'boolean' },
    ]);
    expect(cols).toEqual([1, 3]);
    expect(firstCell({ rows: 2, cols })).toEqual({ row: 0, col: 1 });
    expect(firstCell({ rows: 0, cols })).toBeUndefined();
    expect(firstCell({ rows: 2, cols: [] })).toBeUndefined();
  });

  it.each<[CellPos, Direction, boolean, CellPos]>([
    [{ row: 1, col: 1 }, 'down', false, { row: 2, col: 1 }],
    [{ row: 1, col: 1 }, 'right', false, { row: 1, col: 3 }], // skips the display-only column
    [{ row: 1, col: 3 }, 'left', false, { row: 1, col: 1 }],
    [{ row: 0, col: 1 }, 'up', false, { row: 0, col: 1 }], // edges stay put
    [{ row: 3, col: 3 }, 'down', false, { row: 3, col: 3 }],
    [{ row: 2, col: 3 }, 'right', false, { row: 2, col: 3 }],
    [{ row: 1, col: 1 }, 'left', false, { row: 1, col: 1 }],
    [{ row: 1, col: 1 }, 'down', true, { row: 3, col: 1 }], // Ctrl: the last cell that way
    [{ row: 2, col: 3 }, 'up', true, { row: 0, col: 3 }],
    [{ row: 2, col: 1 }, 'right', true, { row: 2, col: 3 }],
  ])('from %o %s (to edge %s) lands on %o', (from, dir, edge, to) => {
    expect(moveCell(from, dir, shape, edge)).toEqual(to);
  });
});

describe('ranges', () => {
  it.each<[string, CellPos, CellPos, CellPos[]]>([
    ['one cell', { row: 1, col: 1 }, { row: 1, col: 1 }, [{ row: 1, col: 1 }]],
    [
      'rows and columns, row-major, whichever corner the anchor is',
      { row: 2, col: 3 },
      { row: 1, col: 1 },
      [
        { row: 1, col: 1 },
        { row: 1, col: 3 },
        { row: 2, col: 1 },
        { row: 2, col: 3 },
      ],
    ],
    ['a column', { row: 0, col: 3 }, { row: 2, col: 3 }, [0, 1, 2].map((row) => ({ row, col: 3 }))],
  ])('%s', (_, anchor, focus, cells) => {
    expect(rangeCells({ anchor, focus }, shape)).toEqual(cells);
  });
});

describe('copy and paste', () => {
  it('copies row-major with tabs, absent values empty', () => {
    expect(copyText([1, null, undefined, 'a b', true, 0])).toBe('1\t\t\ta b\ttrue\t0');
  });

  it.each<[string, number, string[]]>([
    ['1\t2\t3', 6, ['1', '2', '3', '1', '2', '3']],
    ['1\t2\t3', 2, ['1', '2']],
    ['7', 3, ['7', '7', '7']],
    ['1\t2\r\n3\t4\r\n', 4, ['1', '2', '3', '4']], // rows copied from a spreadsheet
    ['', 2, ['', '']],
  ])('%j over %i cells is %j', (text, count, values) => {
    expect(distributePaste(text, count)).toEqual(values);
  });

  it.each<[string, ('number' | 'text' | 'boolean')[], unknown]>([
    ['1\t\t2.5', ['number', 'number', 'number'], [1, null, 2.5]],
    [' 12 ', ['number'], [12]],
    ['1\tabc', ['number', 'number'], undefined], // one bad value refuses the whole paste
    ['abc\t1', ['text', 'number'], ['abc', 1]],
    ['yes\t0', ['boolean', 'boolean'], [true, false]],
    ['maybe', ['boolean'], undefined],
  ])('%j into %j gives %j', (text, types, values) => {
    expect(pasteValues(text, types)).toEqual(values);
  });

  it.each([
    ['', null],
    ['  ', null],
    ['12.50', 12.5],
    ['-3', -3],
    ['12a', '12a'], // kept as typed so the save can name the cell
  ])('an edited number cell %j holds %j', (text, value) => {
    expect(valueFromEdit(text, 'number')).toEqual(value);
  });
});

describe('history', () => {
  const edit = (h: History, n: number) => record(h, [{ path: 'a', before: n - 1, after: n }]);

  it('records only cells whose value changes', () => {
    const step = stepOf({ a: 1, b: null }, new Map([['a', 1], ['b', 2], ['c', null]]));
    expect(step).toEqual([{ path: 'b', before: null, after: 2 }]);
    expect(record(emptyHistory, [])).toBe(emptyHistory);
  });

  it('undoes and redoes whole steps, and a new step empties the redo history', () => {
    const step = [
      { path: 'a', before: 1, after: 9 },
      { path: 'b', before: null, after: 9 },
    ];
    const back = undo(record(emptyHistory, step));
    expect(back?.writes).toEqual({ a: 1, b: null });
    const forth = redo(back!.history);
    expect(forth?.writes).toEqual({ a: 9, b: 9 });
    expect(redo(forth!.history)).toBeUndefined();
    expect(record(back!.history, [{ path: 'c', before: 0, after: 1 }]).redo).toEqual([]);
    expect(undo(emptyHistory)).toBeUndefined();
  });

  it(`keeps the ${HISTORY_LIMIT} most recent steps`, () => {
    let h = emptyHistory;
    for (let n = 1; n <= 20; n++) h = edit(h, n);
    const undone: unknown[] = [];
    for (let travel = undo(h); travel; travel = undo(h)) {
      undone.push(travel.writes.a);
      h = travel.history;
    }
    // The 20th edit is undone first; the first edit (0 -> 1) can no longer be undone.
    expect(undone[0]).toBe(19);
    expect(undone).toHaveLength(19);
    expect(undone.at(-1)).toBe(1);
  });
});
