import { describe, expect, it } from 'vitest';
import type { ExecuteQueryResponse, StatementResult } from '../../api';
import { scriptRunOf } from '../QueryEditor/useQueryRun';
import { render, screen } from '../../test-utils';
import { ScriptResults } from './ScriptResults';

const columns = (name: string) => [{ name, dataType: 'int4', isNullable: true }];
const rows = (name: string, values: number[]) => ({ executionId: 'x', columns: columns(name), rows: values.map((v) => [v]), hasMore: false, totalRowCount: values.length });

// "é" before the statements: offsets from the core count code points, the page UTF-16 units.
const TEXT = "-- é 😀\nCREATE TABLE t (a int);\nSELECT a FROM t;\nSELECT 2 AS b;\nUPDATE t SET a = nosuch";
const at = (part: string) => [...TEXT.slice(0, TEXT.indexOf(part))].length;
const statement = (part: string, rest: Partial<StatementResult> & Pick<StatementResult, 'status'>): StatementResult => ({
  offset: at(part),
  length: [...part].length,
  executionTimeMs: 1,
  notices: [],
  ...rest,
});

function response(overrides: Partial<ExecuteQueryResponse> = {}): ExecuteQueryResponse {
  return {
    executionId: 'x',
    status: 'completed',
    executionTimeMs: 4,
    transactionStatus: 'idle',
    statements: [
      statement('CREATE TABLE t (a int)', { status: 'completed', kind: 'command', commandTag: 'CREATE TABLE' }),
      statement('SELECT a FROM t', { status: 'completed', kind: 'rows', commandTag: 'SELECT 2', result: rows('a', [1, 2]), notices: [{ severity: 'NOTICE', message: 'hello' }] }),
      statement('SELECT 2 AS b', { status: 'completed', kind: 'rows', commandTag: 'SELECT 1' }),
    ],
    result: rows('b', [2]),
    ...overrides,
  };
}

describe('ScriptResults', () => {
  it('lists every statement in order and shows the last one, its rows from the reply itself', async () => {
    const run = scriptRunOf(response(), TEXT, { baseOffset: 0, editorText: TEXT });
    expect(run.statements.map((s) => s.sql)).toEqual(['CREATE TABLE t (a int)', 'SELECT a FROM t', 'SELECT 2 AS b']);
    const { user } = render(<ScriptResults run={run} />);
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['1 CREATE TABLE', '2 SELECT 2 · 1', '3 SELECT 1']);
    expect(screen.getByText('Each statement was committed as it ran')).toBeInTheDocument();
    expect(screen.getByText('b')).toBeInTheDocument();
    // Another statement's tab: its own rows and notices.
    await user.click(screen.getAllByRole('tab')[1]);
    expect(screen.getByText('a')).toBeInTheDocument();
    expect(screen.getByText('hello')).toBeInTheDocument();
    await user.click(screen.getAllByRole('tab')[0]);
    expect(screen.getByText('CREATE TABLE', { selector: 'span' })).toBeInTheDocument();
  });

  it('opens on the failure, with its line and column in the editor, and says what stayed committed', () => {
    const failing = response({
      status: 'error',
      error: 'Query failed: db error: ERROR: column "nosuch" does not exist',
      failedStatement: 3,
      transactionStatus: 'idle',
      result: undefined,
    });
    failing.statements![2].result = rows('b', [2]);
    failing.statements!.push(
      statement('UPDATE t SET a = nosuch', { status: 'error', error: failing.error, errorFields: { position: at('nosuch') + 1, sqlState: '42703' } }),
    );
    // The text ran from a selection that starts 5 characters into the editor.
    const editorText = `abcd\n${TEXT}`;
    const run = scriptRunOf(failing, TEXT, { baseOffset: 5, editorText });
    expect(run.errorAt).toEqual({ offset: editorText.indexOf('nosuch'), line: 6, column: 'UPDATE t SET a = '.length + 1 });
    render(<ScriptResults run={run} />);
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('4 Error');
    expect(screen.getByRole('alert')).toHaveTextContent('column "nosuch" does not exist');
    expect(screen.getByRole('alert')).toHaveTextContent('at line 6, column 18');
    expect(screen.getByText('The statements before it were committed as they ran')).toBeInTheDocument();
  });

  it('says when the statements are inside the tab\'s open transaction', () => {
    const run = scriptRunOf(response({ transactionStatus: 'inTransaction' }), TEXT, { baseOffset: 0, editorText: TEXT });
    render(<ScriptResults run={run} />);
    expect(screen.getByText(/nothing is committed until COMMIT/)).toBeInTheDocument();
  });
});
