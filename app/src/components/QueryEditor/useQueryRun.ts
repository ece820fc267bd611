import { useCallback } from 'react';
import { dbCancelQuery, type ExecuteQueryResponse, type TransactionStatus } from '../../api';
import { indexOfCodePoint } from '../../lib/sql/codePoints';
import { activityLogStore, useActivityLog } from '../../stores/activityLogStore';
import type { ExplainMode } from '../../lib/plan/explainStatement';
import type { TabPlan } from '../../stores/usePlanStore';
import { shownStatements, useScriptRunStore, type ScriptRun } from '../../stores/useScriptRunStore';
import { useSchemaCacheStore } from '../../stores/useSchemaCacheStore';
import { useTabRun, useTabRunStore } from '../../stores/useTabRunStore';
import { runQuery, type ConnectionInfo } from './runQuery';
import { ownErrorText } from '../../lib/failureReason';

/** Where the text that ran sits in the editor: its offset, and the editor's whole text then. */
export interface RunPlace {
  baseOffset: number;
  editorText: string;
}

/** The statements of a response as the results area lists them, with the failure's place in the editor. */
export function scriptRunOf(response: ExecuteQueryResponse, sent: string, place: RunPlace): ScriptRun {
  const statements = shownStatements(response, sent, place.baseOffset);
  const run: ScriptRun = {
    status: response.status,
    statements,
    transactionStatus: response.transactionStatus ?? null,
    executedAt: Date.now(),
  };
  const failed = response.failedStatement === undefined ? undefined : statements[response.failedStatement];
  if (failed) {
    run.failedStatement = response.failedStatement;
    const position = failed.errorFields?.position;
    const offset = position === undefined ? failed.start : place.baseOffset + indexOfCodePoint(sent, position - 1);
    const before = place.editorText.slice(0, offset);
    const line = before.split('\n').length;
    run.errorAt = { offset, line, column: offset - (before.lastIndexOf('\n') + 1) + 1 };
  }
  return run;
}

/**
 * A completed run may have changed the catalog: the snapshot completion shows, when it is of
 * this tab's database, is asked again in the background. While the catalog is unchanged that
 * costs the core one small statement (its fingerprint) and leaves the snapshot as it is.
 */
function refreshShownSnapshot(serverId: string | undefined, database: string | undefined) {
  const snapshot = useSchemaCacheStore.getState();
  if (serverId !== undefined && snapshot.serverId === serverId && snapshot.database === database) void snapshot.refreshSchema();
}

interface QueryRunOptions {
  tabId: string;
  serverId?: string;
  /** The tab's database (undefined: the server's default). */
  database?: string;
  connectionInfo?: ConnectionInfo;
  /** `sql`: the text that ran (absent for a plan's run). */
  onResult: (response: ExecuteQueryResponse, sql?: string) => void;
  onPlan?: (plan: TabPlan) => void;
  onError?: (message: string) => void;
  onCancelled?: () => void;
}

/**
 * Running and cancelling for one tab. Each run goes to the tab's own server session (its id is
 * the tab's) and gets an execution id made here and sent with the call, so Cancel works while
 * the run is outstanding. The session's transaction state after each run is kept for the tab. The running state, the id and the error bar
 * are kept per tab in the run store, so they outlive this editor when the user switches tabs;
 * runs proceed independently and the running state follows the latest one.
 */
export function useQueryRun({ tabId, serverId, database, connectionInfo, onResult, onError, onCancelled, onPlan }: QueryRunOptions) {
  const log = useActivityLog(activityLogStore);
  const { running, executionId, errorBar, transactionStatus } = useTabRun(tabId);

  const setError = useCallback((text: string | null) => useTabRunStore.getState().setErrorBar(tabId, text), [tabId]);

  /** Runs `text` (found at `place` in the editor; the whole text when not given), or explains it when a mode is given. */
  const run = async (text: string, mode?: ExplainMode, place: RunPlace = { baseOffset: 0, editorText: text }) => {
    if (!text.trim()) return;
    const id = crypto.randomUUID();
    useTabRunStore.getState().startRun(tabId, id);
    const onRunResult = (response: ExecuteQueryResponse) => onResult(response, mode ? undefined : text);
    const onTransactionStatus = (status: TransactionStatus | null) => useTabRunStore.getState().setTransactionStatus(tabId, status);
    const onStatements = (response: ExecuteQueryResponse | null) =>
      useScriptRunStore.getState().setRun(tabId, response && scriptRunOf(response, text, place));
    const errorText = await runQuery({
      text, serverId, sessionId: tabId, database, connectionInfo, executionId: id, log, onResult: onRunResult, onError, onCancelled, mode, onPlan, onTransactionStatus, onStatements,
    });
    useTabRunStore.getState().finishRun(tabId, id, errorText);
    // Only after a run that completed: one that failed leaves the server as it found it (a
    // lost server stays shown lost until the user's next step heals it).
    if (!mode && errorText === null) refreshShownSnapshot(serverId, database);
  };

  const cancel = async () => {
    if (!executionId) return;
    try {
      const response = await dbCancelQuery(executionId);
      if (!response.success) setError(response.message);
    } catch (failure) {
      setError(ownErrorText(failure) ?? 'Failed to cancel query');
    }
  };

  return { running, executionId, error: errorBar, transactionStatus, setError, run, cancel };
}
