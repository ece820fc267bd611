// The run state of each query tab: whether a run is outstanding, its execution id, the text of
// the error bar and the state of the tab's database session after its last run. It lives here, not in the editor, so that Cancel and the error bar survive a
// switch to another tab and back (the editor is unmounted meanwhile). In memory only.
import { create } from 'zustand';
import { dbCancelQuery, type TransactionStatus } from '../api';
import { useTabStore } from './useTabStore';

export interface TabRun {
  running: boolean;
  /** Id of the latest outstanding run, sent with it so that it can be cancelled while it runs. */
  executionId: string | null;
  /** Text of the error bar under the editor (a failure, "Query cancelled", a format error). */
  errorBar: string | null;
  /** The tab session's state as the last finished run left it; null when not known. */
  transactionStatus: TransactionStatus | null;
}

export const IDLE_RUN: TabRun = Object.freeze({ running: false, executionId: null, errorBar: null, transactionStatus: null });

interface TabRunStoreState {
  runs: Record<string, TabRun>;
  startRun: (tabId: string, executionId: string) => void;
  /**
   * Ends one run. Its error text (if any) goes to the bar; the tab stops running only when this
   * was its latest run, since an earlier one may end after a later one started.
   */
  finishRun: (tabId: string, executionId: string, errorBar: string | null) => void;
  setErrorBar: (tabId: string, errorBar: string | null) => void;
  setTransactionStatus: (tabId: string, status: TransactionStatus | null) => void;
  forgetTabs: (tabIds: readonly string[]) => void;
}

export const useTabRunStore = create<TabRunStoreState>()((set) => {
  const update = (tabId: string, change: (run: TabRun) => Partial<TabRun>) =>
    set((state) => {
      const run = state.runs[tabId] ?? IDLE_RUN;
      return { runs: { ...state.runs, [tabId]: { ...run, ...change(run) } } };
    });

  return {
    runs: {},
    startRun: (tabId, executionId) => update(tabId, () => ({ running: true, executionId, errorBar: null })),
    finishRun: (tabId, executionId, errorBar) =>
      update(tabId, (run) => {
        const change: Partial<TabRun> = errorBar === null ? {} : { errorBar };
        return run.executionId === executionId ? { ...change, running: false, executionId: null } : change;
      }),
    setErrorBar: (tabId, errorBar) => update(tabId, () => ({ errorBar })),
    setTransactionStatus: (tabId, transactionStatus) => update(tabId, () => ({ transactionStatus })),
    forgetTabs: (tabIds) =>
      set((state) => {
        const runs = { ...state.runs };
        for (const tabId of tabIds) delete runs[tabId];
        return { runs };
      }),
  };
});

export function useTabRun(tabId: string): TabRun {
  return useTabRunStore((state) => state.runs[tabId] ?? IDLE_RUN);
}

/** A transaction is open in the tab's session (failed ones too: they wait for a rollback). */
export function isOpenTransaction(status: TransactionStatus | null | undefined): status is 'inTransaction' | 'failed' {
  return status === 'inTransaction' || status === 'failed';
}

/**
 * A closed tab's run state goes with it; a run still outstanding there is cancelled, since nothing
 * would be left to show its outcome or to cancel it from.
 */
function forgetClosedTabs(tabIds: ReadonlySet<string>): void {
  const { runs, forgetTabs } = useTabRunStore.getState();
  const closed = Object.keys(runs).filter((tabId) => !tabIds.has(tabId));
  if (closed.length === 0) return;
  for (const tabId of closed) {
    const { executionId } = runs[tabId];
    if (executionId) dbCancelQuery(executionId).catch(() => {});
  }
  forgetTabs(closed);
}

useTabStore.subscribe((state, previous) => {
  if (state.tabs !== previous.tabs) forgetClosedTabs(new Set(state.tabs.map((tab) => tab.id)));
});
