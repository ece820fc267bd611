import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExecuteQueryResponse } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import { useQueryHistoryStore } from '../../stores/useQueryHistoryStore';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useSchemaCacheStore } from '../../stores/useSchemaCacheStore';
import { useTabStore } from '../../stores/useTabStore';
import { fireEvent, installFakeBridge, render, screen, waitFor } from '../../test-utils';
import { CONNECTION, openSavedQuery, resetEditorState, SERVER } from './editorTestFixture';
import { QueryEditor, type QueryEditorProps } from './QueryEditor';
import { DEFAULT_QUERY_TEXT } from './runQuery';

// Monaco does not run under jsdom; a text area stands in for the editor surface.
vi.mock('./SqlEditorSurface', () => ({
  default: ({ value, onChange }: { value: string; onChange: (text: string) => void }) => (
    <textarea aria-label="SQL" value={value} onChange={(event) => onChange(event.target.value)} />
  ),
}));

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

beforeEach(resetEditorState);

function renderEditor(props: Partial<QueryEditorProps> = {}) {
  const onResult = vi.fn<(response: ExecuteQueryResponse) => void>();
  const onError = vi.fn<(message: string) => void>();
  const view = render(<QueryEditor tabId="tab-1" serverId={SERVER} connectionInfo={CONNECTION} onResult={onResult} onError={onError} {...props} />);
  return { ...view, onResult, onError };
}

const logEntries = () => activityLogStore.getState().entries.map(({ level, message, details, category }) => ({ level, message, details, category }));
const history = () => useQueryHistoryStore.getState().history;
const response = (overrides: Partial<ExecuteQueryResponse>): ExecuteQueryResponse => ({ executionId: 'x', status: 'completed', executionTimeMs: 3, ...overrides });

describe('QueryEditor run sequence', () => {
  it('does nothing for blank text, by button or shortcut', async () => {
    installFakeBridge(); // any command would fail the test
    const queryId = openSavedQuery('  \n\t\n ');
    renderEditor({ queryId });
    const sql = await screen.findByLabelText('SQL');
    expect(screen.getByRole('button', { name: 'Run' })).toBeDisabled();
    fireEvent.keyDown(sql, { key: 'Enter', ctrlKey: true });
    expect(activityLogStore.getState().entries).toEqual([]);
  });

  it('sends the text unchanged, logs an 80-character preview and records the trimmed SQL', async () => {
    const statement = `SELECT '${'x'.repeat(72)}'`; // 81 characters
    expect(statement).toHaveLength(81);
    const bridge = installFakeBridge({
      db_execute_query: () =>
        response({ result: { executionId: 'x', columns: [{ name: 'a', dataType: 'int4', isNullable: true }], rows: [[1], [2]], hasMore: false } }),
    });
    const queryId = openSavedQuery(`\n\n${statement}\n`);
    const { onResult, user } = renderEditor({ queryId });
    await screen.findByLabelText('SQL');
    await user.click(screen.getByRole('button', { name: 'Run' }));

    await waitFor(() => expect(onResult).toHaveBeenCalledTimes(1));
    const [args] = bridge.callsOf('db_execute_query');
    // It runs in the tab's own session on the server.
    expect(args).toEqual({ sql: `\n\n${statement}\n`, limit: 1000, serverId: SERVER, executionId: expect.stringMatching(UUID), sessionId: 'tab-1', stream: true });
    expect(logEntries()).toEqual([
      { level: 'info', message: `Executing query: ${statement.slice(0, 80)}...`, category: 'query', details: undefined },
      { level: 'info', message: 'Query completed: 2 row(s) returned', category: 'query', details: undefined },
    ]);
    expect(history()).toEqual([
      expect.objectContaining({ sql: statement, serverId: SERVER, database: 'shop', status: 'success', rowCount: 2 }),
    ]);
    expect(history()[0]).not.toHaveProperty('errorMessage');
    // One clock: the result shows the time the history and the log show.
    expect(onResult.mock.calls[0][0].executionTimeMs).toBe(history()[0].durationMs);
    expect(activityLogStore.getState().entries[1].durationMs).toBe(history()[0].durationMs);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it.each([
    {
      name: 'a response with status "error"',
      handler: () => response({ status: 'error', error: 'db error: ERROR: relation "nope" does not exist' }),
      // The core's "db error: " is not repeated to the user; the server's words stay whole.
      bar: 'ERROR: relation "nope" does not exist',
      log: { level: 'error', message: 'Query failed: ERROR: relation "nope" does not exist', details: 'SQL: SELECT * FROM nope\n\nError: ERROR: relation "nope" does not exist' },
      entry: { status: 'error', errorMessage: 'ERROR: relation "nope" does not exist' },
      failure: ['ERROR: relation "nope" does not exist'],
      cancelled: 0,
    },
    {
      name: 'a response with status "cancelled"',
      handler: () => response({ status: 'cancelled', error: 'Query cancelled' }),
      bar: 'Query cancelled',
      log: { level: 'warning', message: 'Query cancelled by user', details: undefined },
      entry: { status: 'cancelled', errorMessage: 'Query cancelled' },
      failure: [],
      cancelled: 1,
    },
    {
      name: 'a rejected call',
      handler: () => {
        throw 'Query failed: server closed the connection';
      },
      // The core's words are kept, without the prefix the core put before them.
      bar: 'server closed the connection',
      log: { level: 'error', message: 'Query error: server closed the connection', details: 'SQL: SELECT * FROM nope\n\nError: server closed the connection' },
      entry: { status: 'error', errorMessage: 'server closed the connection' },
      failure: ['server closed the connection'],
      cancelled: 0,
    },
  ])('reports $name in the error bar, the log, the history and to its tab', async ({ handler, bar, log, entry, failure, cancelled }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeBridge({ db_execute_query: handler });
    const queryId = openSavedQuery('SELECT * FROM nope');
    const onCancelled = vi.fn();
    const { onResult, onError, user } = renderEditor({ queryId, onCancelled });
    await screen.findByLabelText('SQL');
    await user.click(screen.getByRole('button', { name: 'Run' }));

    expect(await screen.findByRole('alert')).toHaveTextContent(`⚠ ${bar}`);
    expect(onCancelled).toHaveBeenCalledTimes(cancelled);
    expect(onError.mock.calls.map(([message]) => message)).toEqual(failure);
    expect(logEntries()[1]).toEqual({ ...log, category: 'query' });
    expect(activityLogStore.getState().entries[1].durationMs).toEqual(expect.any(Number));
    expect(history()).toEqual([expect.objectContaining(entry)]);
    expect(history()[0]).not.toHaveProperty('rowCount');
    expect(onResult).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Run' })).toBeEnabled();
  });

  it('shows the transaction each run leaves open in the tab session, until a later run ends it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = installFakeBridge();
    const { user } = renderEditor();
    const badge = () => screen.queryByRole('status')?.textContent ?? null;
    const steps: Array<[() => unknown, string | null]> = [
      [() => response({ transactionStatus: 'inTransaction' }), 'In transaction'],
      [() => response({ status: 'error', error: 'division by zero', transactionStatus: 'failed' }), 'Transaction failed — roll back to continue'],
      [() => response({ transactionStatus: 'idle' }), null],
      [() => response({ transactionStatus: 'inTransaction' }), 'In transaction'],
      [() => { throw 'Query failed: server closed the connection'; }, null], // the session's state is not known
    ];
    for (const [index, [answer, shown]] of steps.entries()) {
      bridge.on('db_execute_query', answer);
      await user.click(await screen.findByRole('button', { name: 'Run' }));
      await waitFor(() => expect(history()).toHaveLength(index + 1));
      expect(badge()).toBe(shown);
    }
  });

  it('fails without a server id, logging the stack and writing no history', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeBridge();
    const { user } = renderEditor({ serverId: undefined });
    await user.click(await screen.findByRole('button', { name: 'Run' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('No server connection available');
    expect(logEntries()[1].details).toMatch(/^SQL: SELECT \* FROM pg_tables LIMIT 100;\n\nError: No server connection available\n\nStack:\n/);
    expect(history()).toEqual([]);
  });

  it('runs without a history entry when the server record is gone', async () => {
    installFakeBridge({ db_execute_query: () => response({ result: { executionId: 'x', columns: [], rows: [], hasMore: false } }) });
    const { onResult, user } = renderEditor({ connectionInfo: undefined });
    await user.click(await screen.findByRole('button', { name: 'Run' }));
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(logEntries()[1].message).toBe('Query completed: 0 row(s) returned');
    expect(history()).toEqual([]);
  });

  it('cancels the outstanding run with the id it was sent under', async () => {
    let finish: (value: ExecuteQueryResponse) => void = () => {};
    const bridge = installFakeBridge({
      db_execute_query: () => new Promise<ExecuteQueryResponse>((resolve) => (finish = resolve)),
      db_cancel_query: () => ({ success: true, message: 'Query cancelled' }),
    });
    const { user } = renderEditor();
    await user.click(await screen.findByRole('button', { name: 'Run' }));
    await user.click(await screen.findByRole('button', { name: 'Cancel' }));

    const [{ executionId }] = bridge.callsOf('db_execute_query');
    await waitFor(() => expect(bridge.callsOf('db_cancel_query')).toEqual([{ executionId }]));
    await act(async () => finish(response({ executionId: executionId as string, status: 'cancelled', error: 'Query cancelled' })));
    expect(await screen.findByRole('button', { name: 'Run' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Query cancelled');
  });

  it('keeps the running state, Cancel and the error bar of its tab across a remount', async () => {
    let finish: (value: ExecuteQueryResponse) => void = () => {};
    const bridge = installFakeBridge({
      db_execute_query: () => new Promise<ExecuteQueryResponse>((resolve) => (finish = resolve)),
      db_cancel_query: () => ({ success: true, message: 'Query cancelled' }),
    });
    const first = renderEditor();
    await first.user.click(await screen.findByRole('button', { name: 'Run' }));
    await screen.findByRole('button', { name: 'Cancel' });
    first.unmount(); // the user switches to another tab

    // Another tab's editor knows nothing of this run.
    const other = renderEditor({ tabId: 'tab-2' });
    expect(await screen.findByRole('button', { name: 'Run' })).toBeInTheDocument();
    other.unmount();

    const back = renderEditor();
    await back.user.click(await screen.findByRole('button', { name: 'Cancel' }));
    const [{ executionId }] = bridge.callsOf('db_execute_query');
    await waitFor(() => expect(bridge.callsOf('db_cancel_query')).toEqual([{ executionId }]));
    back.unmount();

    await act(async () => finish(response({ executionId: executionId as string, status: 'cancelled', error: 'Query cancelled' })));
    renderEditor();
    expect(await screen.findByRole('alert')).toHaveTextContent('Query cancelled');
    expect(screen.getByRole('button', { name: 'Run' })).toBeEnabled();
  });

  it.each([
    ['an unsuccessful answer', () => ({ success: false, message: 'No query with this ID running' }), 'No query with this ID running'],
    ['a rejected call', () => { throw 'nope'; }, 'Failed to cancel query'],
  ])('shows %s to a cancel in the error bar', async (_, cancelHandler, bar) => {
    installFakeBridge({ db_execute_query: () => new Promise(() => {}), db_cancel_query: cancelHandler });
    const { user } = renderEditor();
    await user.click(await screen.findByRole('button', { name: 'Run' }));
    await user.click(await screen.findByRole('button', { name: 'Cancel' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(bar);
  });
});

describe('QueryEditor text', () => {
  it('formats with Alt+Shift+F and reports a formatter failure without touching the text', async () => {
    installFakeBridge();
    const queryId = openSavedQuery('select a, b from t where a = 1');
    renderEditor({ queryId });
    const sql = await screen.findByLabelText('SQL');
    fireEvent.keyDown(sql, { key: 'F', altKey: true, shiftKey: true });
    expect(sql).toHaveValue('SELECT\n  a,\n  b\nFROM\n  t\nWHERE\n  a = 1');

    fireEvent.change(sql, { target: { value: 'SELECT (((' } });
    fireEvent.click(screen.getByRole('button', { name: 'Format' }));
    expect(screen.getByRole('alert')).toHaveTextContent(/^⚠ Format error: Parse error/);
    expect(sql).toHaveValue('SELECT (((');
  });

  it('keeps an editor the user emptied empty when it is shown again, not refilled with the template', async () => {
    installFakeBridge();
    const queryId = openSavedQuery('SELECT 1');
    const first = renderEditor({ queryId });
    fireEvent.change(await screen.findByLabelText('SQL'), { target: { value: '' } });
    await waitFor(() => expect(useSavedQueryStore.getState().getQuery(SERVER, queryId)?.text).toBe(''));
    first.unmount();

    renderEditor({ queryId });
    expect(await screen.findByLabelText('SQL')).toHaveValue('');
    expect(screen.getByRole('button', { name: 'Run' })).toBeDisabled();
  });

  it('stores a new query\'s default text after 300 ms without marking the tab dirty, and marks it once edited', async () => {
    installFakeBridge();
    const queryId = openSavedQuery('');
    renderEditor({ queryId });
    const sql = await screen.findByLabelText('SQL');
    expect(sql).toHaveValue(DEFAULT_QUERY_TEXT);

    await waitFor(() => expect(useSavedQueryStore.getState().getQuery(SERVER, queryId)?.text).toBe(DEFAULT_QUERY_TEXT));
    expect(useTabStore.getState().tabs[0].isDirty).toBe(false);

    vi.useFakeTimers();
    try {

      fireEvent.change(sql, { target: { value: 'SELECT 1' } });
      act(() => vi.advanceTimersByTime(299));
      fireEvent.change(sql, { target: { value: 'SELECT 12' } });
      act(() => vi.advanceTimersByTime(299));
      expect(useSavedQueryStore.getState().getQuery(SERVER, queryId)?.text).toBe(DEFAULT_QUERY_TEXT);
      act(() => vi.advanceTimersByTime(1));
      expect(useSavedQueryStore.getState().getQuery(SERVER, queryId)?.text).toBe('SELECT 12');
      expect(useTabStore.getState().tabs[0].isDirty).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('saves an edit still waiting for its timer when the editor goes away', async () => {
    installFakeBridge();
    const queryId = openSavedQuery('SELECT 1');
    const { unmount } = renderEditor({ queryId });
    fireEvent.change(await screen.findByLabelText('SQL'), { target: { value: 'SELECT 2' } });
    unmount();
    expect(useSavedQueryStore.getState().getQuery(SERVER, queryId)?.text).toBe('SELECT 2');
    expect(useTabStore.getState().tabs[0].isDirty).toBe(true);
  });

  it('hands over its text setter once, for the history panel', async () => {
    installFakeBridge();
    const onSqlChange = vi.fn();
    const { rerender } = renderEditor({ onSqlChange });
    await waitFor(() => expect(onSqlChange).toHaveBeenCalledTimes(1));
    rerender(<QueryEditor tabId="tab-1" serverId={SERVER} connectionInfo={CONNECTION} onResult={() => {}} onSqlChange={vi.fn()} />);
    act(() => onSqlChange.mock.calls[0][0]('SELECT 42'));
    expect(await screen.findByLabelText('SQL')).toHaveValue('SELECT 42');
  });
});

describe('QueryEditor schema snapshot', () => {
  it("asks the core for the tab's database's snapshot on every mount, and shows it", async () => {
    const bridge = installFakeBridge({
      db_catalog_snapshot: () => ({ fingerprint: '1', schemas: ['public'], relations: [{ schemaName: 'public', name: 'users', kind: 'view', columns: [] }], functions: [] }),
    });
    renderEditor();
    await screen.findByText('Schema cached just now');
    expect(useSchemaCacheStore.getState().tables.public).toEqual([{ schemaName: 'public', tableName: 'users', tableType: 'view' }]);

    renderEditor({ serverId: 'server-2', connectionInfo: { ...CONNECTION, database: 'other' } });
    await waitFor(() => expect(bridge.callsOf('db_catalog_snapshot')).toEqual([{ serverId: 'server-1' }, { serverId: 'server-2' }]));
    expect(useSchemaCacheStore.getState()).toMatchObject({ connectionKey: 'alice@db.local:5432:other', serverId: 'server-2' });
  });
});

describe('QueryEditor snapshot after a run', () => {
  it('asks again by its fingerprint after each completed run, and takes in the table a run created', async () => {
    let relations = [{ schemaName: 'public', name: 'users', kind: 'table', columns: [] }];
    const bridge = installFakeBridge({
      db_catalog_snapshot: (args) => {
        const fingerprint = String(relations.length);
        if ((args as { knownFingerprint?: string }).knownFingerprint === fingerprint) return { fingerprint, schemas: [], relations: [], functions: [], unchanged: true };
        return { fingerprint, schemas: ['public'], relations, functions: [] };
      },
      db_execute_query: () => response({ result: { executionId: 'x', columns: [], rows: [], hasMore: false } }),
    });
    const queryId = openSavedQuery('SELECT 1');
    const { user } = renderEditor({ queryId });
    await screen.findByText('Schema cached just now');
    const tables = useSchemaCacheStore.getState().tables;

    await user.click(screen.getByRole('button', { name: 'Run' }));
    await waitFor(() => expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(2));
    expect(bridge.callsOf('db_catalog_snapshot')[1]).toEqual({ serverId: SERVER, knownFingerprint: '1' });
    expect(useSchemaCacheStore.getState().tables).toBe(tables);

    relations = [...relations, { schemaName: 'public', name: 'orders', kind: 'table', columns: [] }];
    await user.click(screen.getByRole('button', { name: 'Run' }));
    await waitFor(() => expect(useSchemaCacheStore.getState().tables.public.map((t) => t.tableName)).toEqual(['users', 'orders']));

    // A run that failed asks nothing more: a lost server stays shown lost.
    bridge.on('db_execute_query', () => response({ status: 'error', error: 'Connection lost: server closed the connection', errorCode: 'connection_lost' }));
    await user.click(screen.getByRole('button', { name: 'Run' }));
    await screen.findByRole('alert');
    expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(3);
  });
});

describe('QueryEditor lock waits', () => {
  it('names the process whose lock a slow run waits for, and stops asking when the run ends', async () => {
    let finish: (answer: ExecuteQueryResponse) => void = () => {};
    const holder = { waiting: true, blockingPid: 4242, blockingQuery: '\n  UPDATE orders SET total = 0\n  WHERE id = 1' };
    const answers = [{ waiting: false }, holder, holder];
    const bridge = installFakeBridge({
      db_execute_query: () => new Promise<ExecuteQueryResponse>((resolve) => (finish = resolve)),
      db_lock_wait: () => answers.shift(),
    });
    const queryId = openSavedQuery('DELETE FROM orders WHERE id = 1');
    renderEditor({ queryId });
    await screen.findByLabelText('SQL');
    const waitLine = 'Waiting for a lock held by pid 4242: UPDATE orders SET total = 0';

    vi.useFakeTimers();
    try {
      fireEvent.click(screen.getByRole('button', { name: 'Run' }));
      await act(() => vi.advanceTimersByTimeAsync(1000));
      const [{ executionId }] = bridge.callsOf('db_execute_query');
      expect(bridge.callsOf('db_lock_wait')).toEqual([{ executionId }]);
      expect(screen.queryByText(waitLine)).not.toBeInTheDocument();

      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(screen.getByText(waitLine)).toBeInTheDocument();

      await act(async () => finish(response({})));
      expect(screen.queryByText(waitLine)).not.toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(5000));
      expect(bridge.callsOf('db_lock_wait')).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
