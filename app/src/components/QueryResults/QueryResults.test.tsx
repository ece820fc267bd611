import type { ReactElement } from 'react';
import { VirtuosoMockContext } from 'react-virtuoso';
import { describe, expect, it, vi } from 'vitest';
import type { QueryResult } from '../../api';
import { render as renderInApp, screen, within } from '../../test-utils';
import { QueryResults } from './QueryResults';
import { resultAgeText } from './resultAge';

const result = (overrides: Partial<QueryResult>): QueryResult => ({
  executionId: 'x',
  columns: [{ name: 'n', dataType: 'int4', isNullable: true }],
  rows: [[1]],
  hasMore: false,
  ...overrides,
});

/** Renders with a fixed viewport so that the virtualised table puts rows in the document. */
const render = (ui: ReactElement) =>
  renderInApp(<VirtuosoMockContext.Provider value={{ viewportHeight: 400, itemHeight: 20 }}>{ui}</VirtuosoMockContext.Provider>);

describe('resultAgeText', () => {
  it.each([
    [0, 'just now'],
    [4_999, 'just now'],
    [5_000, '5s ago'],
    [59_999, '59s ago'],
    [60_000, '1m ago'],
    [125 * 60_000 + 59_000, '125m ago'],
  ])('%d ms after the run reads %s', (age, text) => expect(resultAgeText(1_000_000, 1_000_000 + age)).toBe(text));
});

describe('QueryResults', () => {
  it('shows the received count, the part of the total, the duration and the "more" note', () => {
    const rows = Array.from({ length: 1000 }, () => []);
    const { container } = render(
      <QueryResults result={result({ columns: [], rows, totalRowCount: 5000, hasMore: true })} executionTimeMs={1234} executedAt={Date.now()} />,
    );
    expect(screen.getByText(/rows/).textContent).toBe('1,000 rows (showing first 1000 of 5,000)');
    expect(screen.getByText('1.23s')).toBeInTheDocument();
    expect(screen.getByText('just now')).toBeInTheDocument();
    expect(screen.getByText('More results available')).toBeInTheDocument();
    // only the rows in view are in the document
    const rendered = container.querySelectorAll('tbody tr').length;
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThan(100);
  });

  it.each([
    ['equal to the rows received', 1],
    ['zero', 0],
    ['absent', undefined],
  ])('shows only the count when the total is %s', (_, totalRowCount) => {
    render(<QueryResults result={result({ totalRowCount })} />);
    expect(screen.getByText(/rows/).textContent).toBe('1 rows');
    expect(screen.queryByText('More results available')).not.toBeInTheDocument();
  });

  it('offers an export of every row only when the statement behind the result is known', () => {
    const { unmount } = render(<QueryResults result={result({})} />);
    expect(screen.queryByRole('button', { name: 'Export…' })).not.toBeInTheDocument();
    unmount();
    render(<QueryResults result={result({})} exportFrom={{ owner: 'tab', serverId: 's', sql: 'SELECT 1' }} />);
    expect(screen.getByRole('button', { name: 'Export…' })).toBeInTheDocument();
  });

  it('shows only "No results returned" for an empty result, even with columns', () => {
    render(<QueryResults result={result({ rows: [] })} executionTimeMs={5} executedAt={Date.now()} />);
    expect(screen.getByText('No results returned')).toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
    expect(screen.queryByText('5ms')).not.toBeInTheDocument();
  });

  it('renders every column in order, repeated names with their own values, with null style only for SQL NULL', () => {
    const columns = [
      { name: 'id', dataType: 'int4', isNullable: true },
      { name: 'j', dataType: 'jsonb', isNullable: true },
      { name: 'id', dataType: 'int4', isNullable: true }, // a join's second id
      { name: 'x', dataType: 'json', isNullable: true },
      { name: 'y', dataType: 'jsonb', isNullable: true },
    ];
    const rows = [[null, '{"b": 1.10, "a": 1, "a": 2}', 7, 'null', null]];
    render(<QueryResults result={result({ columns, rows })} />);
    const [header, body] = screen.getAllByRole('row');
    expect(within(header).getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual(['idint4', 'jjsonb', 'idint4', 'xjson', 'yjsonb']);
    const cells = within(body).getAllByRole('cell');
    // json as the server printed it; a JSON null reads null in the JSON style, SQL NULL "(NULL)"
    expect(cells.map((cell) => cell.textContent)).toEqual(['(NULL)', '{"b": 1.10, "a": 1, "a": 2}', '7', 'null', '(NULL)']);
    expect(cells.map((cell) => cell.className.includes('null'))).toEqual([true, false, false, false, true]);
    expect(cells.map((cell) => cell.hasAttribute('data-json'))).toEqual([false, true, false, true, false]);
  });

  it('marks the cut value by its column position when two columns share its name', () => {
    const columns = [
      { name: 's', dataType: 'text', isNullable: true },
      { name: 's', dataType: 'text', isNullable: true },
    ];
    render(<QueryResults result={result({ columns, rows: [['a', 'b']], truncatedValues: [{ row: 0, column: 's', index: 1 }] })} />);
    const cells = within(screen.getAllByRole('row')[1]).getAllByRole('cell');
    expect(cells.map((cell) => cell.textContent)).toEqual(['a', 'value truncatedb']);
  });

  it('shows big integers with every digit, text as it is, and marks what the core cut', () => {
    const columns = [
      { name: 'big', dataType: 'int8', isNullable: true },
      { name: 'd', dataType: 'date', isNullable: true },
      { name: 's', dataType: 'text', isNullable: true },
    ];
    const long = 'x'.repeat(5000);
    const rows = [
      [9007199254740993n, '2024-02-29', 'NULL'],
      [-9223372036854775808n, null, long],
    ];
    render(
      <QueryResults
        result={result({ columns, rows, totalRowCount: 10, hasMore: true, rowsTruncatedAt: 2, truncatedValues: [{ row: 1, column: 's', index: 2 }] })}
      />,
    );
    const [, first, second] = screen.getAllByRole('row');
    expect(within(first).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['9007199254740993', '2024-02-29', 'NULL']);
    const cells = within(second).getAllByRole('cell');
    expect(cells[0].textContent).toBe('-9223372036854775808');
    expect(cells[1].textContent).toBe('(NULL)');
    expect(cells[2].textContent).toBe(`value truncated${'x'.repeat(1000)}…`);
    expect(within(first).getAllByRole('cell')[2].textContent).not.toContain('value truncated');
    expect(screen.getByText('result truncated at 2 rows')).toBeInTheDocument();
    expect(screen.queryByText('More results available')).not.toBeInTheDocument();
  });

  it.each([
    ['Copy as CSV', 'n,n\r\n1,\r\n9007199254740993,""'],
    ['Copy as JSON', '[\n  {"n": 1, "n (2)": null},\n  {"n": 9007199254740993, "n (2)": ""}\n]'],
  ])('%s from the Copy menu writes the rows received, big integers with every digit', async (item, text) => {
    const columns = [
      { name: 'n', dataType: 'int8', isNullable: true },
      { name: 'n', dataType: 'text', isNullable: true },
    ];
    const { user } = render(<QueryResults result={result({ columns, rows: [[1, null], [9007199254740993n, '']] })} />);
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    await user.click(await screen.findByRole('menuitem', { name: item }));
    expect(writeText).toHaveBeenLastCalledWith(text);
  });
});
