import type { ReactElement } from 'react';
import { VirtuosoMockContext } from 'react-virtuoso';
import { describe, expect, it } from 'vitest';
import type { CommandArgs, QueryResult } from '../../api';
import { installFakeBridge, render as renderInApp, screen, waitFor } from '../../test-utils';
import { QueryResults } from './QueryResults';
import { BLOCK_ROWS } from './useStreamedRows';

const ROWS = 200_000;

/** The core's side: a result of ROWS rows whose row n holds n, `received` of them arrived. */
function streamingCore(state: { received: number; complete: boolean }) {
  return installFakeBridge({
    db_result_status: () => ({ status: state.complete ? 'completed' : 'running', rowsReceived: state.received, complete: state.complete, columns: [], executionTimeMs: 1 }),
    db_result_rows: (args: CommandArgs) => {
      const offset = args.offset as number;
      const end = Math.min(offset + (args.count as number), state.received);
      return { offset, rows: Array.from({ length: Math.max(end - offset, 0) }, (_, i) => [offset + i]), rowsReceived: state.received, complete: state.complete };
    },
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
});
