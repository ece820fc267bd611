import { VirtuosoMockContext } from 'react-virtuoso';
import { describe, expect, it, vi } from 'vitest';
import type { CellValue, CommandArgs, Row } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { fireEvent, installFakeBridge, render, screen, waitFor, within } from '../../test-utils';
import { TableDataView } from './TableDataView';

const S = '11111111-2222-4333-8444-555555555555';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const columns = [
  { name: 'id', dataType: 'integer', isNullable: false },
  { name: 'doc', dataType: 'jsonb', isNullable: true },
];

/** A table of `total` rows whose id is the row number; answers pages like the core does. */
function tableOf(total: number) {
  return (args: CommandArgs) => {
    const { offset, limit } = args.request as { offset: number; limit: number };
    const count = Math.max(0, Math.min(limit, total - offset));
    const rows: Row[] = Array.from({ length: count }, (_, i) => [offset + i + 1, null]);
    return { columns, rows, totalCount: total, hasMore: offset + count < total };
  };
}

function renderView(props = { schemaName: 'public', tableName: 'orders', serverId: S }) {
  return render(
    <VirtuosoMockContext.Provider value={{ viewportHeight: 10000, itemHeight: 20 }}>
      <TableDataView {...props} />
    </VirtuosoMockContext.Provider>,
  );
}

const button = (name: string) => screen.getByRole('button', { name });

describe('TableDataView', () => {
  it('asks for the first page of 100 without ordering', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(3) });
    renderView();
    expect(screen.getByText('Loading data...')).toBeInTheDocument();
    await screen.findByText('public.orders');
    expect(bridge.callsOf('db_get_table_data')).toEqual([
      { request: { schemaName: 'public', tableName: 'orders', limit: 100, offset: 0 }, serverId: S, executionId: expect.stringMatching(UUID) },
    ]);
  });

  it('a newer page request cancels the load still running, and leaving the view cancels the last; neither is reported', async () => {
    const loading = new Map<string, (failure: string) => void>();
    const bridge = installFakeBridge({
      db_get_table_data: tableOf(350),
      db_cancel_query: ({ executionId }) => {
        loading.get(executionId as string)?.('Query cancelled');
        return { success: true, message: 'Query cancelled' };
      },
    });
    const { user, unmount } = renderView();
    await screen.findByText('Page 1 of 4');
    bridge.on('db_get_table_data', ({ executionId }) => new Promise((_, reject) => loading.set(executionId as string, reject)));
    await user.click(button('→'));
    await user.click(button('⟫'));
    await screen.findByText('Page 4 of 4');

    const [first, next, last] = bridge.callsOf('db_get_table_data').map((args) => args.executionId);
    expect(new Set([first, next, last]).size).toBe(3);
    expect(bridge.callsOf('db_cancel_query')).toEqual([{ executionId: next }]);
    unmount();
    expect(bridge.callsOf('db_cancel_query')).toEqual([{ executionId: next }, { executionId: last }]);
    await new Promise((settled) => setTimeout(settled)); // the cancelled loads' rejections arrive
    expect(activityLogStore.getState().entries).toEqual([]);
  });

  it.each([
    [0, false],
    [100, false],
    [101, true],
  ])('%d rows: pagination bar shown is %s', async (total, shown) => {
    installFakeBridge({ db_get_table_data: tableOf(total) });
    renderView();
    await screen.findByText(`${total} rows`);
    expect(screen.queryByText(/^Page /) !== null).toBe(shown);
  });

  it('an empty table shows its header row and no body rows', async () => {
    installFakeBridge({ db_get_table_data: tableOf(0) });
    renderView();
    await screen.findByText('0 rows');
    expect(screen.getAllByRole('columnheader').map((th) => th.textContent)).toEqual(['idinteger', 'docjsonb']);
    expect(screen.queryAllByRole('cell')).toHaveLength(0);
  });

  it('pages forward and back with first/last buttons disabled at the ends', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(250) });
    const { user } = renderView();
    await screen.findByText('Page 1 of 3');
    expect(screen.getByText(`${(250).toLocaleString()} rows`)).toBeInTheDocument();
    expect(button('⟪')).toBeDisabled();
    expect(button('←')).toBeDisabled();
    expect(button('→')).toBeEnabled();
    expect(button('⟫')).toBeEnabled();

    await user.click(button('⟫'));
    await screen.findByText('Page 3 of 3');
    expect(button('→')).toBeDisabled();
    expect(button('⟫')).toBeDisabled();
    expect(button('←')).toBeEnabled();
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(2 + 50)); // header and filter rows
    expect(screen.getByText('201')).toBeInTheDocument();

    await user.click(button('←'));
    await screen.findByText('Page 2 of 3');
    await user.click(button('⟪'));
    await screen.findByText('Page 1 of 3');
    expect(bridge.callsOf('db_get_table_data').map((args) => (args.request as { offset: number }).offset)).toEqual([
      0, 200, 100, 0,
    ]);
  });

  it('shows a json value as the server printed it, and a JSON null apart from SQL NULL and from the text null', async () => {
    installFakeBridge({
      db_get_table_data: () => ({
        columns: [...columns, { name: 'note', dataType: 'text', isNullable: true }],
        rows: [
          [1, '{"b": 1.10, "a": 9007199254740993}', 'null'],
          [2, 'null', null],
        ],
        totalCount: 2,
        hasMore: false,
      }),
    });
    renderView();
    await screen.findByText('{"b": 1.10, "a": 9007199254740993}');
    const [first, second] = screen.getAllByRole('row').slice(2).map((row) => within(row).getAllByRole('cell'));
    expect(second.map((cell) => cell.textContent)).toEqual(['2', 'null', '(NULL)']);
    const [textNull, jsonNull, sqlNull] = [first[2], second[1], second[2]];
    expect(textNull.textContent).toBe('null');
    expect([textNull, jsonNull, sqlNull].map((cell) => cell.hasAttribute('data-json'))).toEqual([false, true, false]);
    expect([textNull, jsonNull, sqlNull].map((cell) => /null/.test(cell.className))).toEqual([false, false, true]);
  });

  it('says where the core cut the page and which values it cut', async () => {
    installFakeBridge({
      db_get_table_data: () => ({
        columns,
        rows: [[9007199254740993n, '{"x']],
        totalCount: 5,
        hasMore: true,
        rowsTruncatedAt: 1,
        truncatedValues: [{ row: 0, column: 'doc' }],
      }),
    });
    renderView();
    await screen.findByText('result truncated at 1 rows');
    const [row] = screen.getAllByRole('row').slice(2); // below the header and filter rows
    expect(within(row).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['9007199254740993', 'value truncated{"x']);
  });

  it('a failure replaces the view with "Failed to load data", also on a later page', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(150) });
    const { user } = renderView();
    await screen.findByText('Page 1 of 2');
    bridge.on('db_get_table_data', () => {
      throw 'Query failed: relation "public.orders" does not exist';
    });
    await user.click(button('→'));
    await screen.findByText('Failed to load data');
    expect(activityLogStore.getState().entries).toMatchObject([
      { level: 'error', message: 'Failed to load table: public.orders', details: 'Query failed: relation "public.orders" does not exist' },
    ]);
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
    expect(screen.queryByText('Page 2 of 2')).not.toBeInTheDocument();
  });

  it('an error object shows its message', async () => {
    installFakeBridge({
      db_get_table_data: () => {
        throw new Error('bridge gone');
      },
    });
    renderView();
    await screen.findByText('bridge gone');
  });

  it('another table starts again at page 0', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(150) });
    const { user, rerender } = renderView();
    await screen.findByText('Page 1 of 2');
    await user.click(button('→'));
    await screen.findByText('Page 2 of 2');
    rerender(
      <VirtuosoMockContext.Provider value={{ viewportHeight: 10000, itemHeight: 20 }}>
        <TableDataView schemaName="public" tableName="items" serverId={S} />
      </VirtuosoMockContext.Provider>,
    );
    await screen.findByText('public.items');
    await screen.findByText('Page 1 of 2');
    expect(bridge.callsOf('db_get_table_data').at(-1)).toMatchObject({ request: { tableName: 'items', offset: 0 } });
  });

  it('a header click sorts ascending, then descending, then not at all, from page 1', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(150) });
    const { user } = renderView();
    await screen.findByText('Page 1 of 2');
    await user.click(button('→'));
    await screen.findByText('Page 2 of 2');
    const header = () => screen.getAllByRole('columnheader')[0];
    await user.click(header());
    await screen.findByText('Page 1 of 2');
    expect(header()).toHaveAttribute('aria-sort', 'ascending');
    expect(header().textContent).toContain('▲');
    await user.click(header());
    await waitFor(() => expect(header()).toHaveAttribute('aria-sort', 'descending'));
    await user.click(header());
    await waitFor(() => expect(header()).toHaveAttribute('aria-sort', 'none'));
    const requests = bridge.callsOf('db_get_table_data').map((a) => a.request as Record<string, unknown>);
    expect(requests.slice(2).map((r) => [r.orderBy, r.orderDir, r.offset])).toEqual([
      ['id', 'ASC', 0],
      ['id', 'DESC', 0],
      [undefined, undefined, 0],
    ]);
  });

  it('the filter row sends conditions as values: contains for text, equals for numbers, NULL choices', async () => {
    const bridge = installFakeBridge({ db_get_table_data: tableOf(3) });
    const { user } = renderView();
    await screen.findByText('3 rows');
    await user.type(screen.getByLabelText('Filter doc'), "it's 100%{Enter}");
    await waitFor(() =>
      expect(bridge.callsOf('db_get_table_data').at(-1)).toMatchObject({
        request: { filters: [{ column: 'doc', op: 'contains', value: "it's 100%" }], offset: 0 },
      }),
    );
    await user.type(screen.getByLabelText('Filter id'), 'abc{Enter}');
    expect(screen.getByLabelText('Filter id')).toHaveAttribute('aria-invalid', 'true');
    await user.clear(screen.getByLabelText('Filter id'));
    await user.type(screen.getByLabelText('Filter id'), '42{Enter}');
    await user.selectOptions(screen.getByLabelText('Filter operation for doc'), 'isNull');
    await waitFor(() =>
      expect(bridge.callsOf('db_get_table_data').at(-1)).toMatchObject({
        request: {
          filters: [
            { column: 'id', op: 'equals', value: '42' },
            { column: 'doc', op: 'isNull' },
          ],
        },
      }),
    );
    const sent = bridge.callsOf('db_get_table_data').map((a) => JSON.stringify((a.request as { filters?: unknown }).filters));
    expect(sent.some((f) => f?.includes('abc'))).toBe(false);
  });

  it('pages of a keyed table travel by cursor; the last page reads what is left from the end', async () => {
    const bridge = installFakeBridge({
      db_get_table_data: (args) => {
        const request = args.request as { fromEnd?: boolean; after?: string[]; before?: string[] };
        const from = request.after ? Number(request.after[0]) + 1 : request.before ? Number(request.before[0]) - 100 : 1;
        const first = request.fromEnd ? 201 : from;
        const count = request.fromEnd ? 50 : 100;
        const rows = Array.from({ length: count }, (_, i) => [first + i, null]);
        return {
          columns,
          rows,
          totalCount: 250,
          hasMore: !request.fromEnd && first + count <= 250,
          hasPrevious: first > 1,
          paging: 'keyset',
          keyColumns: ['id'],
          firstCursor: [String(first)],
          lastCursor: [String(first + count - 1)],
        };
      },
    });
    const { user } = renderView();
    await screen.findByText('Page 1 of 3');
    await user.click(button('→'));
    await screen.findByText('Page 2 of 3');
    await user.click(button('⟫'));
    await screen.findByText('Page 3 of 3');
    await user.click(button('←'));
    await screen.findByText('Page 2 of 3');
    const requests = bridge.callsOf('db_get_table_data').map((a) => a.request as Record<string, unknown>);
    expect(requests.map((r) => [r.after, r.before, r.fromEnd, r.limit])).toEqual([
      [undefined, undefined, undefined, 100],
      [['100'], undefined, undefined, 100],
      [undefined, undefined, true, 50],
      [undefined, ['201'], undefined, 100],
    ]);
  });

  /** A table of ten million rows (estimated) whose exact count the test answers when it likes. */
  function largeTable() {
    const counts: { args: CommandArgs; answer: (reply: unknown) => void }[] = [];
    const bridge = installFakeBridge({
      db_get_table_data: (args) => ({ ...tableOf(3)(args), totalCount: 10_000_000, countIsEstimate: true, hasMore: true }),
      db_count_table_rows: (args) => new Promise((answer) => counts.push({ args, answer })),
      db_cancel_query: () => ({ success: true, message: 'Query cancelled' }),
    });
    return { bridge, counts };
  }

  it('a large table shows its estimate; the exact count runs on its own and stays while paging', async () => {
    const { bridge, counts } = largeTable();
    const { user } = renderView();
    await screen.findByText('≈ 10.0 M rows (estimate)');
    await user.click(button('Count exactly'));
    await screen.findByText('Counting…');
    // The page stays usable while the count runs.
    await user.click(screen.getByTitle('Next page'));
    await waitFor(() => expect(bridge.callsOf('db_get_table_data')).toHaveLength(2));
    expect(counts).toHaveLength(1);
    const { args } = counts[0];
    expect(args).toMatchObject({ request: { schemaName: 'public', tableName: 'orders' }, serverId: S });
    expect(args.executionId).toMatch(/^[0-9a-f-]{36}$/);
    counts[0].answer({ executionId: args.executionId, status: 'completed', count: 10_000_123 });
    await screen.findByText(`${(10_000_123).toLocaleString()} rows`);
    expect(bridge.callsOf('db_get_table_data').every((call) => !('exactCount' in (call.request as object)))).toBe(true);
  });

  it('a running count is cancelled by its execution id; a filter change stops it too', async () => {
    const { bridge, counts } = largeTable();
    const { user } = renderView();
    await user.click(await screen.findByRole('button', { name: 'Count exactly' }));
    await user.click(await screen.findByRole('button', { name: 'Cancel count' }));
    expect(bridge.callsOf('db_cancel_query')).toEqual([{ executionId: counts[0].args.executionId }]);
    counts[0].answer({ executionId: counts[0].args.executionId, status: 'cancelled' });
    await screen.findByRole('button', { name: 'Count exactly' });
    expect(screen.getByText('≈ 10.0 M rows (estimate)')).toBeInTheDocument();

    await user.click(button('Count exactly'));
    await user.type(screen.getByRole('textbox', { name: 'Filter id' }), '7{Enter}');
    await waitFor(() => expect(bridge.callsOf('db_cancel_query')).toHaveLength(2));
    expect(bridge.callsOf('db_cancel_query')[1]).toEqual({ executionId: counts[1].args.executionId });
    // The answer of the stopped count is not shown for the filtered table.
    counts[1].answer({ executionId: counts[1].args.executionId, status: 'completed', count: 5 });
    await screen.findByRole('button', { name: 'Count exactly' });
    expect(screen.queryByText('5 rows')).not.toBeInTheDocument();
  });

  it('selected rows copy as tab-separated text', async () => {
    installFakeBridge({
      db_get_table_data: () => ({
        columns: [...columns, { name: 'note', dataType: 'text', isNullable: true }],
        rows: [
          [1, null, 'a\tb'],
          [2, '{"k": 1}', 'plain'],
        ],
        totalCount: 2,
        hasMore: false,
      }),
    });
    const { user } = renderView();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    await user.click(await screen.findByText('1'));
    await user.keyboard('{Shift>}');
    await user.click(screen.getByText('plain'));
    await user.keyboard('{/Shift}{Control>}c{/Control}');
    expect(writeText).toHaveBeenLastCalledWith('1\t\t"a\tb"\r\n2\t"{""k"": 1}"\tplain');
  });

  it.each([
    ['Copy', '9007199254740993\t"{""n"": -9223372036854775808, ""f"": 1.10}"'],
    ['Copy rows as CSV', 'id,doc\r\n9007199254740993,"{""n"": -9223372036854775808, ""f"": 1.10}"'],
    ['Copy rows as JSON', '[\n  {"id": 9007199254740993, "doc": {"n": -9223372036854775808, "f": 1.10}}\n]'],
    ['Copy rows as INSERT', `INSERT INTO "public"."orders" ("id", "doc") VALUES (9007199254740993, '{"n": -9223372036854775808, "f": 1.10}'::jsonb);`],
  ])('%s from the context menu keeps every digit of big integers and of json', async (item, text) => {
    installFakeBridge({
      db_get_table_data: () => ({
        columns,
        rows: [[9007199254740993n, '{"n": -9223372036854775808, "f": 1.10}']],
        totalCount: 1,
        hasMore: false,
      }),
    });
    const { user } = renderView();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    await user.click(await screen.findByText('9007199254740993'));
    await user.keyboard('{Shift>}');
    await user.click(screen.getByText('{"n": -9223372036854775808, "f": 1.10}'));
    await user.keyboard('{/Shift}');
    await user.pointer({ keys: '[MouseRight]', target: screen.getByText('9007199254740993') });
    await user.click(screen.getByRole('menuitem', { name: item }));
    expect(writeText).toHaveBeenLastCalledWith(text);
  });

  // One selected cell: Copy takes the cell, every "rows as" form the whole row.
  it.each([
    ['Copy', '7'],
    ['Copy rows as CSV', 'id,doc\r\n7,"{""k"": 1}"'],
    ['Copy rows as JSON', '[\n  {"id": 7, "doc": {"k": 1}}\n]'],
    ['Copy rows as INSERT', `INSERT INTO "public"."orders" ("id", "doc") VALUES (7, '{"k": 1}'::jsonb);`],
  ])('%s with one cell selected', async (item, text) => {
    installFakeBridge({
      db_get_table_data: () => ({ columns, rows: [[7, '{"k": 1}']], totalCount: 1, hasMore: false }),
    });
    const { user } = renderView();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    await user.pointer({ keys: '[MouseRight]', target: await screen.findByText('7') });
    await user.click(screen.getByRole('menuitem', { name: item }));
    expect(writeText).toHaveBeenLastCalledWith(text);
  });
});

describe('TableDataView keyboard and menu', () => {
  const keyedPage = (args: CommandArgs) => ({
    ...tableOf(150)(args),
    columns: [...columns, { name: 'note', dataType: 'text', isNullable: true }],
    paging: 'offset',
    keyColumns: ['id'],
    readOnlyColumns: ['doc'],
  });

  it('keys typed in the filter row stay in its field: no select-all, no edit, no copy of cells', async () => {
    const bridge = installFakeBridge({ db_get_table_data: keyedPage });
    const { user } = renderView();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    const filter = await screen.findByRole('textbox', { name: 'Filter note' });
    await user.click(filter);
    await user.keyboard('ab{Control>}a{/Control}{Control>}c{/Control}{ArrowLeft}{Enter}');
    expect(filter).toHaveValue('ab');
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
    expect(document.querySelectorAll('td[aria-selected="true"]')).toHaveLength(0);
    expect(writeText).not.toHaveBeenCalled();
    await waitFor(() => expect(bridge.callsOf('db_get_table_data')).toHaveLength(2));
  });

  it('a clicked cell holds the keyboard: Enter edits it, Ctrl+C copies it', async () => {
    installFakeBridge({ db_get_table_data: keyedPage });
    const { user } = renderView();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    // The filter field had the keyboard before the click.
    await user.click(await screen.findByRole('textbox', { name: 'Filter note' }));
    await user.click(screen.getByText('3'));
    expect(screen.getByRole('grid')).toHaveFocus();
    await user.keyboard('{Control>}c{/Control}');
    expect(writeText).toHaveBeenLastCalledWith('3');
    await user.keyboard('{Enter}');
    expect(screen.getByLabelText('Cell value')).toHaveValue('3');
  });

  it('the menu outlives the release of the button that opened it, and closes on a press elsewhere', async () => {
    installFakeBridge({ db_get_table_data: keyedPage });
    const { user } = renderView();
    const cell = await screen.findByText('4');
    await user.pointer({ keys: '[MouseRight]', target: cell });
    fireEvent.click(cell);
    expect(screen.getByRole('menu')).toBeInTheDocument();
    await user.click(screen.getByText('5'));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });

  it('another page lets go of the selection and of an open edit', async () => {
    installFakeBridge({ db_get_table_data: keyedPage });
    const { user } = renderView();
    await user.click(await screen.findByText('2'));
    await user.keyboard('{Enter}');
    expect(screen.getByLabelText('Cell value')).toBeInTheDocument();
    await user.click(screen.getByTitle('Next page'));
    await screen.findByText('101');
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
    expect(document.querySelectorAll('td[aria-selected="true"]')).toHaveLength(0);
  });
});

/** The update of the note column the editing tests make. */
type NoteUpdate = { note: CellValue };

describe('TableDataView editing', () => {
  const keyed = (rows: Row[]) => () => ({
    columns: [...columns, { name: 'note', dataType: 'text', isNullable: true }],
    rows,
    totalCount: rows.length,
    hasMore: false,
    paging: 'keyset',
    keyColumns: ['id'],
    readOnlyColumns: ['doc'],
  });

  it('a double click edits, Enter saves with the value as loaded, and the saved row is shown', async () => {
    const bridge = installFakeBridge({
      db_get_table_data: keyed([[7, null, 'old']]),
      db_update_row: () => ({ success: true, rowsAffected: 1, row: [7, null, 'new'] }),
    });
    const { user } = renderView();
    await user.dblClick(await screen.findByText('old'));
    const input = screen.getByLabelText('Cell value');
    await user.clear(input);
    await user.type(input, 'new{Enter}');
    await screen.findByText('new');
    expect(bridge.callsOf('db_update_row')).toEqual([
      {
        request: {
          schemaName: 'public',
          tableName: 'orders',
          primaryKeyValues: { id: 7 },
          updates: { note: 'new' },
          expected: { note: 'old' },
        },
        serverId: S,
      },
    ]);
  });

  it('going to another cell saves a changed value and closes an unchanged edit', async () => {
    const bridge = installFakeBridge({
      db_get_table_data: keyed([[7, null, 'old']]),
      db_update_row: (args) => ({ success: true, rowsAffected: 1, row: [7, null, (args.request as { updates: NoteUpdate }).updates.note] }),
    });
    const { user } = renderView();
    await user.dblClick(await screen.findByText('old'));
    await user.type(screen.getByLabelText('Cell value'), '!');
    await user.click(screen.getAllByRole('cell')[0]);
    await screen.findByText('old!');
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
    expect(bridge.callsOf('db_update_row').map((a) => (a.request as { updates: NoteUpdate }).updates)).toEqual([{ note: 'old!' }]);

    await user.dblClick(screen.getByText('old!'));
    await user.click(screen.getAllByRole('cell')[0]);
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
    expect(bridge.callsOf('db_update_row')).toHaveLength(1);
  });

  it('NULL and the empty text are different values; Escape cancels', async () => {
    const bridge = installFakeBridge({
      db_get_table_data: keyed([[7, null, 'x']]),
      db_update_row: (args) => ({ success: true, rowsAffected: 1, row: [7, null, (args.request as { updates: NoteUpdate }).updates.note] }),
    });
    const { user } = renderView();
    await user.dblClick(await screen.findByText('x'));
    await user.click(screen.getByRole('button', { name: 'NULL' }));
    await user.type(screen.getByLabelText('Cell value'), '{Enter}');
    await waitFor(() => expect(bridge.callsOf('db_update_row')).toHaveLength(1));
    await user.dblClick((await screen.findAllByText('(NULL)'))[1]);
    expect(screen.getByRole('button', { name: 'NULL' })).toHaveAttribute('aria-pressed', 'true');
    await user.click(screen.getByRole('button', { name: 'NULL' }));
    await user.type(screen.getByLabelText('Cell value'), '{Enter}');
    await waitFor(() => expect(bridge.callsOf('db_update_row')).toHaveLength(2));
    expect(bridge.callsOf('db_update_row').map((a) => (a.request as { updates: NoteUpdate }).updates)).toEqual([{ note: null }, { note: '' }]);
    await user.dblClick(screen.getAllByRole('cell')[0]);
    await user.type(screen.getByLabelText('Cell value'), '9{Escape}');
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
    expect(bridge.callsOf('db_update_row')).toHaveLength(2);
  });

  it('a changed row is not written: the user is told and sees its current values; read-only cells do not edit', async () => {
    installFakeBridge({
      db_get_table_data: keyed([[7, null, 'old']]),
      db_update_row: () => ({
        success: false,
        rowsAffected: 0,
        conflict: true,
        error: 'The row was changed by someone else since it was loaded; nothing was saved',
        row: [7, null, 'theirs'],
      }),
    });
    const { user } = renderView();
    await user.dblClick(await screen.findByText('old'));
    await user.type(screen.getByLabelText('Cell value'), '!{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('changed by someone else');
    expect(screen.getByText('theirs')).toBeInTheDocument();
    await user.dblClick(screen.getAllByText('(NULL)')[0]);
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
  });

  describe('a jsonb cell', () => {
    const loaded = '{"a": 1.10, "b": 9007199254740993}';
    const page = (doc: string | null) => () => ({ ...keyed([[7, doc, 'x']])(), readOnlyColumns: [] });
    const renderJson = (doc: string | null) => {
      const bridge = installFakeBridge({
        db_get_table_data: page(doc),
        db_update_row: (args) => {
          const { updates } = args.request as { updates: { doc: CellValue } };
          return { success: true, rowsAffected: 1, row: [7, updates.doc, 'x'] };
        },
      });
      return { bridge, ...renderView() };
    };

    it('edits the text as the server printed it and sends the typed text, old value as loaded', async () => {
      const { bridge, user } = renderJson(loaded);
      await user.dblClick(await screen.findByText(loaded));
      const input = screen.getByLabelText('Cell value');
      expect(input).toHaveValue(loaded);
      await user.clear(input);
      // userEvent reads { and [ as key names: typed doubled, they are the characters
      await user.type(input, '{{"a": 1.10, "b": 9007199254740994}{Enter}');
      await screen.findByText('{"a": 1.10, "b": 9007199254740994}');
      expect(bridge.callsOf('db_update_row').map((args) => args.request)).toEqual([
        {
          schemaName: 'public',
          tableName: 'orders',
          primaryKeyValues: { id: 7 },
          updates: { doc: '{"a": 1.10, "b": 9007199254740994}' },
          expected: { doc: loaded },
        },
      ]);
    });

    it.each([
      ['Enter', '{Enter}'],
      ['going to another cell', null],
    ])('an unchanged value sends nothing on %s', async (_way, keys) => {
      const { bridge, user } = renderJson(loaded);
      await user.dblClick(await screen.findByText(loaded));
      if (keys) await user.type(screen.getByLabelText('Cell value'), keys);
      else await user.click(screen.getAllByRole('cell')[0]);
      expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
      expect(bridge.callsOf('db_update_row')).toEqual([]);
      expect(screen.getByText(loaded)).toBeInTheDocument();
    });

    it('a JSON null edits as the text null and becomes SQL NULL only by the NULL toggle', async () => {
      const { bridge, user } = renderJson('null');
      await user.dblClick(await screen.findByText('null'));
      expect(screen.getByLabelText('Cell value')).toHaveValue('null');
      expect(screen.getByRole('button', { name: 'NULL' })).toHaveAttribute('aria-pressed', 'false');
      await user.click(screen.getByRole('button', { name: 'NULL' }));
      await user.type(screen.getByLabelText('Cell value'), '{Enter}');
      await screen.findByText('(NULL)');
      expect(bridge.callsOf('db_update_row').map((args) => args.request)).toMatchObject([
        { updates: { doc: null }, expected: { doc: 'null' } },
      ]);
    });
  });

  it('a big integer key goes back with every digit; a value the core cut short does not edit', async () => {
    const bridge = installFakeBridge({
      db_get_table_data: () => ({
        ...keyed([
          [9007199254740993n, null, 'old'],
          [9007199254740995n, null, 'cut'],
        ])(),
        truncatedValues: [{ row: 1, column: 'note', index: 2 }],
      }),
      db_update_row: () => ({ success: true, rowsAffected: 1, row: [9007199254740993n, null, 'new'] }),
    });
    const { user } = renderView();
    await user.dblClick(await screen.findByText('cut'));
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('cut short');
    await user.dblClick(screen.getByText('old'));
    const input = screen.getByLabelText('Cell value');
    await user.clear(input);
    await user.type(input, 'new{Enter}');
    await screen.findByText('new');
    expect(bridge.callsOf('db_update_row').map((args) => args.request)).toEqual([
      {
        schemaName: 'public',
        tableName: 'orders',
        primaryKeyValues: { id: '9007199254740993' },
        updates: { note: 'new' },
        expected: { note: 'old' },
      },
    ]);
  });

  it.each([
    ['keyset', 'No key: rows in physical order'],
    ['offset', 'No key: pages by position, rows may shift while the table changes'],
  ])('a keyless table paged by %s says how its rows are ordered', async (paging, note) => {
    installFakeBridge({ db_get_table_data: (args) => ({ ...tableOf(3)(args), paging, keyColumns: [] }) });
    renderView();
    expect(await screen.findByText(note)).toBeInTheDocument();
  });

  it.each([
    [2, "This table's own rows only: rows of 2 inheriting tables not included"],
    [1, "This table's own rows only: rows of 1 inheriting table not included"],
  ])('an inheritance parent with %i children says its page leaves their rows out', async (excludedChildTables, note) => {
    installFakeBridge({ db_get_table_data: (args) => ({ ...tableOf(3)(args), excludedChildTables }) });
    renderView();
    expect(await screen.findByText(note)).toBeInTheDocument();
  });

  it('a view says why it is read-only and never edits', async () => {
    installFakeBridge({
      db_get_table_data: () => ({ ...tableOf(1)({ request: { offset: 0, limit: 100 } }), readOnlyReason: 'Read-only: views cannot be edited here' }),
    });
    const { user } = renderView();
    await screen.findByText('Read-only: views cannot be edited here');
    await user.dblClick(screen.getByText('1'));
    expect(screen.queryByLabelText('Cell value')).not.toBeInTheDocument();
  });
});
