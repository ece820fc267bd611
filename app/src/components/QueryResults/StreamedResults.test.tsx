import type { ReactElement } from 'react';
import { VirtuosoMockContext } from 'react-virtuoso';
import { describe, expect, it } from 'vitest';
import type { ColumnMeta, CommandArgs, QueryResult } from '../../api';
import { installFakeBridge, render as renderInApp, screen, waitFor, within } from '../../test-utils';
import { QueryResults } from './QueryResults';
import { BLOCK_ROWS } from './useStreamedRows';

const ROWS = 200_000;

/** The core's side: a result of ROWS rows whose row n holds n, `received` of them arrived. */
function streamingCore(
  state: { received: number; complete: boolean; columns?: ColumnMeta[]; cutRow?: number },
  more: Record<string, (args: CommandArgs) => unknown> = {},
) {
  return installFakeBridge({
    db_result_status: () => ({ status: state.complete ? 'completed' : 'running', rowsReceived: state.received, complete: state.complete, columns: state.columns ?? [], executionTimeMs: 1 }),
    db_result_rows: (args: CommandArgs) => {
      const offset = args.offset as number;
      const end = Math.min(offset + (args.count as number), state.received);
      const rows = Array.from({ length: Math.max(end - offset, 0) }, (_, i) => [offset + i]);
      // The value of row `cutRow` comes cut short.
      const truncatedValues = rows.flatMap((row, index) => (row[0] === state.cutRow ? [{ row: index, column: 'n', index: 0 }] : []));
      return { offset, rows, truncatedValues, rowsReceived: state.received, complete: state.complete };
    },
    ...more,
  });
}

const streamed = (received: number, complete: boolean): QueryResult => ({
  executionId: 'x',
  columns: [{ name: 'n', dataType: 'int8', isNullable: true }],
  rows: Array.from({ length: 1000 }, (_, i) => [i]),
  hasMore: true,
  totalRowCount: received,
  stream: { handle: 'h', rowsReceived: received, complete },
});

/** Renders with a fixed viewport so that the virtualised table puts rows in the document. */
const render = (ui: ReactElement) =>
  renderInApp(<VirtuosoMockContext.Provider value={{ viewportHeight: 200, itemHeight: 20 }}>{ui}</VirtuosoMockContext.Provider>);

describe('QueryResults of a streamed result', () => {
  it('shows the reply’s first rows without asking the core for them', () => {
    const bridge = streamingCore({ received: ROWS, complete: true });
    render(<QueryResults result={streamed(ROWS, true)} />);
    expect(screen.getByTestId('rows-received').textContent).toBe('200,000 rows');
    expect(screen.getByText('all rows received')).toBeInTheDocument();
    expect(screen.getAllByRole('cell')[0].textContent).toBe('0');
    expect(bridge.callsOf('db_result_rows')).toEqual([]);
  });

  it('fetches the block of the last row when the grid scrolls there, and shows its value', async () => {
    const bridge = streamingCore({ received: ROWS, complete: true });
    render(<QueryResults result={streamed(ROWS, true)} />);
    screen.getByRole('button', { name: 'Last row' }).click();
    await waitFor(() => expect(screen.getByText(String(ROWS - 1))).toBeInTheDocument());
    const asked = bridge.callsOf('db_result_rows');
    expect(asked.length).toBeGreaterThan(0);
    // Whole blocks, aligned: the last one starts at the block holding the last row.
    expect(asked.every((args) => (args.offset as number) % BLOCK_ROWS === 0 && args.count === BLOCK_ROWS)).toBe(true);
    expect(asked.some((args) => args.offset === Math.floor((ROWS - 1) / BLOCK_ROWS) * BLOCK_ROWS)).toBe(true);
  });

  it('follows the rows received while the core still receives them, then says all arrived', async () => {
    const state = { received: 1000, complete: false };
    streamingCore(state);
    render(<QueryResults result={streamed(1000, false)} />);
    expect(screen.getByText('receiving…')).toBeInTheDocument();
    state.received = 5000;
    await waitFor(() => expect(screen.getByTestId('rows-received').textContent).toBe('5,000 rows'), { timeout: 2000 });
    state.received = 9000;
    state.complete = true;
    await waitFor(() => expect(screen.getByText('all rows received')).toBeInTheDocument(), { timeout: 2000 });
    expect(screen.getByTestId('rows-received').textContent).toBe('9,000 rows');
  });

  it('takes the real type names from the status once the stream ends, and marks values cut in later windows', async () => {
    const state = { received: 1000, complete: false, columns: [{ name: 'n', dataType: '16384', isNullable: true }], cutRow: ROWS - 1 };
    streamingCore(state);
    const first = { ...streamed(1000, false), columns: [{ name: 'n', dataType: '16384', isNullable: true }] };
    render(<QueryResults result={first} />);
    expect(screen.getByRole('columnheader').textContent).toBe('n16384');
    state.received = ROWS;
    state.complete = true;
    state.columns = [{ name: 'n', dataType: 'mood', isNullable: true }];
    await waitFor(() => expect(screen.getByRole('columnheader').textContent).toBe('nmood'), { timeout: 2000 });
    screen.getByRole('button', { name: 'Last row' }).click();
    await waitFor(() => expect(screen.getByText(String(ROWS - 1))).toBeInTheDocument());
    const cut = screen.getByText(String(ROWS - 1)).closest('td')!;
    expect(within(cut).getByText('value truncated')).toBeInTheDocument();
    expect(screen.getAllByText('value truncated')).toHaveLength(1);
  });

  it('offers sorting and filtering only once every row has arrived, and only up to the limit', async () => {
    const state = { received: 1000, complete: false };
    streamingCore(state);
    const { user } = render(<QueryResults result={streamed(1000, false)} />);
    expect(screen.getByText('Sorting and filtering are available once all rows have arrived')).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Sort by' })).toBeDisabled();
    expect(screen.getByRole('searchbox', { name: 'Filter rows' })).toBeDisabled();

    state.received = 3000;
    state.complete = true;
    await waitFor(() => expect(screen.getByRole('searchbox', { name: 'Filter rows' })).toBeEnabled(), { timeout: 2000 });
    await user.selectOptions(screen.getByRole('combobox', { name: 'Sort by' }), 'n');
    await user.click(screen.getByRole('button', { name: 'Ascending' }));
    await waitFor(() => expect(screen.getAllByRole('cell')[0].textContent).toBe('2999'));
    await user.type(screen.getByRole('searchbox', { name: 'Filter rows' }), '99');
    await waitFor(() => expect(screen.getByTestId('rows-shown').textContent).toBe('57 shown'));
    expect(screen.getAllByRole('cell')[0].textContent).toBe('2999');
  });

  it('says why a result past the limit is not sorted in the page', async () => {
    streamingCore({ received: ROWS, complete: true });
    render(<QueryResults result={streamed(ROWS, true)} />);
    expect(
      screen.getByText('Sort and filter work on results up to 100,000 rows; this one has 200,000: run it again with ORDER BY or WHERE'),
    ).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Sort by' })).toBeDisabled();
  });

  it('exports a streamed result from the core’s file of it, by its handle', async () => {
    const bridge = streamingCore(
      { received: ROWS, complete: true },
      {
        shell_choose_export_path: () => '/home/u/query-result.csv',
        db_export_rows: () => ({ exportId: 'e', status: 'completed', path: '/home/u/query-result.csv', rowCount: ROWS, byteCount: 1, elapsedMs: 1 }),
      },
    );
    const { user } = render(<QueryResults result={streamed(ROWS, true)} exportFrom={{ owner: 'tab', serverId: 'srv', sql: 'SELECT n' }} />);
    await user.click(screen.getByRole('button', { name: 'Export…' }));
    await user.click(await screen.findByText('Export all rows as CSV…'));
    await waitFor(() => expect(bridge.callsOf('db_export_rows')).toHaveLength(1));
    const [sent] = bridge.callsOf('db_export_rows');
    expect(sent).toMatchObject({ serverId: 'srv', format: 'csv', result: { handle: 'h' } });
    expect(sent).not.toHaveProperty('sql');
  });
});
