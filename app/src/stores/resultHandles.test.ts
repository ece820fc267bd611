import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { QueryResult } from '../api';
import { installFakeBridge } from '../test-utils';
import { closeDroppedResults } from './resultHandles';
import { useScriptRunStore } from './useScriptRunStore';
import { useTabStore } from './useTabStore';

const streamed = (handle: string): QueryResult => ({
  executionId: handle,
  columns: [{ name: 'n', dataType: 'int8', isNullable: true }],
  rows: [[1]],
  hasMore: true,
  stream: { handle, rowsReceived: 1, complete: false },
});

const scriptRun = (...handles: string[]) => ({
  status: 'completed' as const,
  statements: handles.map((handle, index) => ({
    offset: index,
    length: 1,
    status: 'completed' as const,
    kind: 'rows' as const,
    executionTimeMs: 1,
    notices: [],
    noticesOmitted: 0,
    result: streamed(handle),
    sql: 'SELECT',
    start: index,
    end: index + 1,
  })),
  transactionStatus: null,
  executedAt: 0,
});

describe('closing the handles of streamed results no tab shows', () => {
  let stop: () => void;
  beforeEach(() => {
    useTabStore.setState({ queryData: {} });
    useScriptRunStore.setState({ runs: {} });
    stop = closeDroppedResults();
  });
  afterEach(() => stop());

  const closed = (bridge: ReturnType<typeof installFakeBridge>) => bridge.callsOf('db_result_close').map((args) => args.handle);

  it('closes a result replaced by a new run, cancelled, failed or whose tab closed, and never one still shown', () => {
    const bridge = installFakeBridge({ db_result_close: () => ({ closed: true }) });
    const tabs = useTabStore.getState();
    tabs.setQueryResults('t1', streamed('a'), 1);
    tabs.setQueryResults('t2', streamed('b'), 1);
    expect(closed(bridge)).toEqual([]);
    tabs.setQueryResults('t1', streamed('c'), 1);  // a new run
    expect(closed(bridge)).toEqual(['a']);
    tabs.setQueryCancelled('t1');
    tabs.setQueryError('t2', 'failed');
    expect(closed(bridge)).toEqual(['a', 'c', 'b']);
    tabs.setQueryResults('t3', streamed('d'), 1);
    useTabStore.setState((state) => ({ queryData: Object.fromEntries(Object.entries(state.queryData).filter(([id]) => id !== 't3')) }));
    expect(closed(bridge)).toEqual(['a', 'c', 'b', 'd']);
  });

  it('keeps a script statement’s result while the tab’s last result shows it too, and closes each once dropped', () => {
    const bridge = installFakeBridge({ db_result_close: () => ({ closed: true }) });
    useScriptRunStore.getState().setRun('t1', scriptRun('s1', 'last'));
    useTabStore.getState().setQueryResults('t1', streamed('last'), 1);
    useScriptRunStore.getState().setRun('t1', scriptRun('last'));
    expect(closed(bridge)).toEqual(['s1']);
    useScriptRunStore.getState().setRun('t1', null);
    expect(closed(bridge)).toEqual(['s1']);  // the tab's result still shows it
    useTabStore.getState().setQueryCancelled('t1');
    expect(closed(bridge)).toEqual(['s1', 'last']);
  });
});
