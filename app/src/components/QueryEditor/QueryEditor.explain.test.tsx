import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExecuteQueryResponse, Row } from '../../api';
import { activityLogStore } from '../../stores/activityLogStore';
import type { TabPlan } from '../../stores/usePlanStore';
import { useQueryHistoryStore } from '../../stores/useQueryHistoryStore';
import { fireEvent, installFakeBridge, render, screen, waitFor } from '../../test-utils';
import type { EditorHandle } from './editorHandle';
import { CONNECTION, openSavedQuery, resetEditorState, SERVER, textAreaHandle } from './editorTestFixture';
import { QueryEditor } from './QueryEditor';

// Monaco does not run under jsdom; a text area stands in, its selection as the editor's.
vi.mock('./SqlEditorSurface', () => ({
  default: ({ value, onChange, onEditorHandle }: { value: string; onChange: (text: string) => void; onEditorHandle?: (handle: EditorHandle) => void }) => (
    <textarea
      aria-label="SQL"
      value={value}
      onChange={(event) => onChange(event.target.value)}
      ref={(area) => {
        if (area) onEditorHandle?.(textAreaHandle(area));
      }}
    />
  ),
}));

const PLAN = [{ Plan: { 'Node Type': 'Seq Scan', 'Relation Name': 't', 'Actual Total Time': 2, 'Actual Loops': 1, 'Actual Rows': 3, 'Plan Rows': 3 }, 'Execution Time': 2.5 }];

beforeEach(resetEditorState);

async function renderEditor(text: string, withPlans = true) {
  const onResult = vi.fn<(response: ExecuteQueryResponse) => void>();
  const onPlan = vi.fn<(plan: TabPlan) => void>();
  const view = render(
    <QueryEditor tabId="tab-1" serverId={SERVER} connectionInfo={CONNECTION} queryId={openSavedQuery(text)} onResult={onResult} onPlan={withPlans ? onPlan : undefined} />,
  );
  const area = (await screen.findByLabelText('SQL')) as HTMLTextAreaElement;
  return { ...view, area, onResult, onPlan };
}

const completed = (rows: Row[]): ExecuteQueryResponse => ({
  executionId: 'x',
  status: 'completed',
  executionTimeMs: 3,
  result: { executionId: 'x', columns: [], rows, hasMore: false },
});

describe('running the selection', () => {
  const text = 'SELECT 1 AS one;\nSELECT 2 AS two;';

  it.each([
    ['the Run button', (user: ReturnType<typeof render>['user']) => user.click(screen.getByRole('button', { name: 'Run' }))],
    ['Ctrl+Enter', async (_user: ReturnType<typeof render>['user'], area: HTMLTextAreaElement) => fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true })],
  ])('%s runs only the selected text, and the history records it', async (_name, press) => {
    const bridge = installFakeBridge({ db_execute_query: () => completed([[2]]) });
    const { area, user, onResult } = await renderEditor(text);
    area.setSelectionRange(text.indexOf('SELECT 2'), text.length);
    await press(user, area);
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(bridge.callsOf('db_execute_query')[0].sql).toBe('SELECT 2 AS two;');
    expect(useQueryHistoryStore.getState().history[0].sql).toBe('SELECT 2 AS two;');
  });

  it('runs the whole text when the selection is empty or blank', async () => {
    const bridge = installFakeBridge({ db_execute_query: () => completed([]) });
    const { area, user, onResult } = await renderEditor(`${text}\n   `);
    area.setSelectionRange(text.length + 1, text.length + 3);
    await user.click(screen.getByRole('button', { name: 'Run' }));
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(bridge.callsOf('db_execute_query')[0].sql).toBe(`${text}\n   `);
  });
});

describe('the statement at the cursor', () => {
  const text = 'SELECT 1 AS one;\nSELECT 2 AS two; -- second\nSELECT 3 AS three';

  it('Ctrl+Enter with no selection runs only the statement around the cursor and highlights it', async () => {
    const bridge = installFakeBridge({ db_execute_query: () => completed([[2]]) });
    const { area, onResult } = await renderEditor(text);
    const start = text.indexOf('SELECT 2');
    area.setSelectionRange(start + 4, start + 4);
    fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true });
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(bridge.callsOf('db_execute_query')[0].sql).toBe('SELECT 2 AS two');
    expect(area.dataset.flashed).toBe(`${start}-${start + 'SELECT 2 AS two'.length}`);
    expect(useQueryHistoryStore.getState().history[0].sql).toBe('SELECT 2 AS two');
  });

  it('Ctrl+Shift+Enter runs the whole text, wherever the cursor is', async () => {
    const bridge = installFakeBridge({ db_execute_query: () => completed([]) });
    const { area, onResult } = await renderEditor(text);
    area.setSelectionRange(3, 3);
    fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(onResult).toHaveBeenCalled());
    expect(bridge.callsOf('db_execute_query')[0].sql).toBe(text);
  });

  it('marks the failure where the server points, in the statement that ran', async () => {
    const sent = 'SELECT 3 AS three';
    installFakeBridge({
      db_execute_query: (): ExecuteQueryResponse => ({
        executionId: 'x',
        status: 'error',
        executionTimeMs: 1,
        error: 'db error: ERROR: boom',
        failedStatement: 0,
        statements: [{ offset: 0, length: sent.length, status: 'error', executionTimeMs: 1, error: 'db error: ERROR: boom', errorFields: { position: 13 }, notices: [] }],
      }),
    });
    const { area } = await renderEditor(text);
    area.setSelectionRange(text.length, text.length);
    fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true });
    await waitFor(() => expect(area.dataset.errorMark).toBe(String(text.indexOf('three'))));
  });
});

describe('Explain and Explain Analyze', () => {
  it('explains a plain query without a rollback and hands over the plan', async () => {
    const bridge = installFakeBridge({ db_execute_query: () => completed([[JSON.stringify(PLAN)]]) });
    const { area, onPlan, onResult } = await renderEditor('SELECT * FROM t');
    fireEvent.keyDown(area, { key: 'e', ctrlKey: true });
    await waitFor(() => expect(onPlan).toHaveBeenCalledTimes(1));
    const [args] = bridge.callsOf('db_execute_query');
    expect(args.sql).toBe('EXPLAIN (FORMAT JSON, VERBOSE, COSTS, SETTINGS) SELECT * FROM t');
    expect(args).not.toHaveProperty('rollBack');
    expect(args.wholeValues).toBe(true);
    expect(onPlan.mock.calls[0][0]).toMatchObject({ mode: 'explain', statement: 'SELECT * FROM t', rolledBack: false });
    expect(onResult).not.toHaveBeenCalled();
    expect(useQueryHistoryStore.getState().history[0]).toMatchObject({ sql: 'SELECT * FROM t', kind: 'explain', status: 'success' });
  });

  it('analyzes a data-changing statement inside a rolled-back transaction, logged and recorded with its kind', async () => {
    const bridge = installFakeBridge({ db_execute_query: () => completed([[JSON.stringify(PLAN)]]) });
    const { user, onPlan } = await renderEditor('UPDATE t SET x = x + 1');
    await user.click(screen.getByRole('button', { name: 'Explain Analyze' }));
    await waitFor(() => expect(onPlan).toHaveBeenCalledTimes(1));
    expect(bridge.callsOf('db_execute_query')[0]).toMatchObject({
      sql: 'EXPLAIN (ANALYZE, BUFFERS, TIMING, FORMAT JSON, VERBOSE, COSTS, SETTINGS) UPDATE t SET x = x + 1',
      rollBack: true,
      wholeValues: true,
      executionId: expect.any(String),
      sessionId: 'tab-1',
    });
    expect(onPlan.mock.calls[0][0]).toMatchObject({ mode: 'explain-analyze', rolledBack: true });
    expect(onPlan.mock.calls[0][0].model.root.title).toBe('Seq Scan on t');
    expect(activityLogStore.getState().entries.map((entry) => entry.message)).toEqual([
      'Executing Explain Analyze: UPDATE t SET x = x + 1',
      'Explain Analyze completed: 1 plan node(s) (rolled back)',
    ]);
    const [entry] = useQueryHistoryStore.getState().history;
    expect(entry).toMatchObject({ kind: 'explain-analyze', status: 'success' });
    expect(entry).not.toHaveProperty('rowCount');
  });

  it('shows an unreadable plan as an error and a cancelled one as cancelled', async () => {
    installFakeBridge({ db_execute_query: () => completed([['not json']]) });
    const { area, onPlan } = await renderEditor('SELECT 1');
    fireEvent.keyDown(area, { key: 'E', ctrlKey: true, shiftKey: true });
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not read the plan');
    expect(onPlan).not.toHaveBeenCalled();

    // A plan past the reply's size budget arrives without its row: said so, not as a JSON error.
    const cut = completed([]);
    cut.result = { ...cut.result!, rowsTruncatedAt: 0, hasMore: true };
    installFakeBridge({ db_execute_query: () => cut });
    fireEvent.keyDown(area, { key: 'E', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('larger than one reply may carry'));
    expect(onPlan).not.toHaveBeenCalled();

    installFakeBridge({ db_execute_query: () => ({ executionId: 'x', status: 'cancelled', executionTimeMs: 1, error: 'Query cancelled by user' }) });
    fireEvent.keyDown(area, { key: 'E', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Query cancelled'));
    expect(useQueryHistoryStore.getState().history[0]).toMatchObject({ kind: 'explain-analyze', status: 'cancelled' });
  });

  it('offers neither without a place for the plan', async () => {
    installFakeBridge();
    const { area } = await renderEditor('SELECT 1', false);
    expect(screen.queryByRole('button', { name: 'Explain' })).not.toBeInTheDocument();
    fireEvent.keyDown(area, { key: 'e', ctrlKey: true });
    expect(activityLogStore.getState().entries).toEqual([]);
  });
});
