// The statements of each query tab's last run, as the results area lists them: every statement's
// outcome in order, its text, the rows of each result set, its notices, and where the tab's
// session stood afterwards. In memory only; a closed tab's entry goes with it.
import { create } from 'zustand';
import type { ExecuteQueryResponse, QueryResult, StatementResult, TransactionStatus } from '../api';
import { indexOfCodePoint } from '../lib/sql/codePoints';
import { useTabStore } from './useTabStore';

export interface ShownStatement extends StatementResult {
  /** The statement's own text. */
  sql: string;
  /** Its place in the editor's text (UTF-16 offsets), for marking it. */
  start: number;
  end: number;
}

export interface ScriptRun {
  status: ExecuteQueryResponse['status'];
  statements: ShownStatement[];
  failedStatement?: number;
  transactionStatus: TransactionStatus | null;
  executedAt: number;
  /** Where the failure points in the editor's text (UTF-16 offset), with its line and column from 1. */
  errorAt?: { offset: number; line: number; column: number };
}

/** The run's statements with their texts, places and rows (the last one's rows are the response's own). */
export function shownStatements(response: ExecuteQueryResponse, sentText: string, baseOffset: number): ShownStatement[] {
  const statements = response.statements ?? [];
  return statements.map((statement, index) => {
    const start = indexOfCodePoint(sentText, statement.offset);
    const end = start + indexOfCodePoint(sentText.slice(start), statement.length);
    let result: QueryResult | undefined = statement.result;
    if (!result && index === statements.length - 1 && statement.kind === 'rows') result = response.result;
    return { ...statement, result, sql: sentText.slice(start, end), start: baseOffset + start, end: baseOffset + end };
  });
}

interface ScriptRunStoreState {
  runs: Record<string, ScriptRun>;
  setRun: (tabId: string, run: ScriptRun | null) => void;
}

export const useScriptRunStore = create<ScriptRunStoreState>()((set) => ({
  runs: {},
  setRun: (tabId, run) =>
    set((state) => {
      const runs = { ...state.runs };
      if (run) runs[tabId] = run;
      else delete runs[tabId];
      return { runs };
    }),
}));

useTabStore.subscribe((state, previous) => {
  if (state.tabs === previous.tabs) return;
  const open = new Set(state.tabs.map((tab) => tab.id));
  const { runs } = useScriptRunStore.getState();
  if (Object.keys(runs).some((tabId) => !open.has(tabId))) {
    useScriptRunStore.setState({ runs: Object.fromEntries(Object.entries(runs).filter(([tabId]) => open.has(tabId))) });
  }
});
