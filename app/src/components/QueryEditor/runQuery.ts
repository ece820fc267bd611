import { dbExecuteQuery, type ExecuteQueryResponse, type TransactionStatus } from '../../api';
import { parseJsonExact } from '../../lib/exactJson';
import { failureReason, ownErrorText } from '../../lib/failureReason';
import { failureText } from '../../lib/failureText';
import { explainRun, type ExplainMode } from '../../lib/plan/explainStatement';
import { parsePlan } from '../../lib/plan/parsePlan';
import { PLAN_RECEIVED_MARK } from '../../lib/plan/planTiming';
import type { LogOptions } from '../../stores/activityLogStore';
import type { TabPlan } from '../../stores/usePlanStore';
import { useQueryHistoryStore, type QueryHistoryEntry } from '../../stores/useQueryHistoryStore';

export const DEFAULT_QUERY_TEXT = 'SELECT * FROM pg_tables LIMIT 100;';
/** The row limit of every run; the user cannot change it. */
export const QUERY_ROW_LIMIT = 1000;

const PREVIEW_LENGTH = 80;
const QUERY = 'query';

export interface ConnectionInfo {
  host: string;
  port: number;
  database: string;
  username: string;
}

export interface QueryLog {
  info: (message: string, options?: LogOptions) => void;
  warning: (message: string, options?: LogOptions) => void;
  error: (message: string, options?: LogOptions) => void;
}

export interface RunRequest {
  /** The editor text, sent unchanged. */
  text: string;
  serverId?: string;
  /** The server session the text runs in: the query tab's own, so its transaction stays with it. */
  sessionId: string;
  /** The database the tab's session is in (undefined: the server's default). */
  database?: string;
  connectionInfo?: ConnectionInfo;
  /** Made by the editor so that the run can be cancelled while it is outstanding. */
  executionId: string;
  log: QueryLog;
  /**
   * Receives a completed run's response. Its `executionTimeMs` is the page's clock, the one the
   * history and the log show too: from the start of the run until the reply arrived.
   */
  onResult: (response: ExecuteQueryResponse) => void;
  /** Told when the run was cancelled: its tab shows no rows of an earlier run under "Query cancelled". */
  onCancelled?: () => void;
  /** Explain the text instead of running it; the plan goes to `onPlan`. */
  mode?: ExplainMode;
  onPlan?: (plan: TabPlan) => void;
  /** Receives the message of a failed run (an error response or a rejected call). */
  onError?: (message: string) => void;
  /** Receives the session's state once the core has answered (null: not known, e.g. the call failed). */
  onTransactionStatus?: (status: TransactionStatus | null) => void;
  /** Receives every answer of a run (not of a plan), with each statement's outcome; null when the call failed. */
  onStatements?: (response: ExecuteQueryResponse | null) => void;
}

const MODE_LABEL: Record<ExplainMode, string> = { explain: 'Explain', 'explain-analyze': 'Explain Analyze' };

/** The first 80 characters of the trimmed text, with "..." when there is more. */
export function queryPreview(trimmed: string): string {
  return trimmed.length > PREVIEW_LENGTH ? `${trimmed.slice(0, PREVIEW_LENGTH)}...` : trimmed;
}

function recordHistory(request: RunRequest, sql: string, durationMs: number, outcome: Pick<QueryHistoryEntry, 'status' | 'rowCount' | 'errorMessage'>) {
  if (!request.serverId || !request.connectionInfo) return;
  const entry: Omit<QueryHistoryEntry, 'id'> = {
    sql,
    executedAt: new Date().toISOString(),
    durationMs,
    serverId: request.serverId,
    database: request.connectionInfo.database,
    status: outcome.status,
  };
  if (outcome.rowCount !== undefined) entry.rowCount = outcome.rowCount;
  if (outcome.errorMessage !== undefined) entry.errorMessage = outcome.errorMessage;
  if (request.mode) entry.kind = request.mode;
  useQueryHistoryStore.getState().addEntry(entry);
}

/** "Statement 3 of 4: " before a failure of a text of several statements. */
function statementLabel(response: ExecuteQueryResponse): string {
  const count = response.statements?.length ?? 0;
  if (response.failedStatement === undefined || count < 2) return '';
  return `Statement ${response.failedStatement + 1}: `;
}

/** Logs and records the outcome of a response; returns the error bar text, or null. */
function handleResponse(request: RunRequest, sql: string, durationMs: number, response: ExecuteQueryResponse): string | null {
  if (!request.mode) request.onStatements?.(response);
  recordHistory(request, sql, durationMs, {
    status: response.status === 'completed' ? 'success' : response.status,
    rowCount: request.mode ? undefined : response.result?.rows.length,
    errorMessage: response.error === undefined ? undefined : failureText(response.error),
  });
  const { log } = request;
  if (response.status === 'cancelled') {
    log.warning('Query cancelled by user', { category: QUERY, durationMs });
    request.onCancelled?.();
    return 'Query cancelled';
  }
  if (response.status === 'error') {
    const message = statementLabel(response) + failureText(response.error ?? 'Query execution failed');
    log.error(`Query failed: ${message}`, { category: QUERY, durationMs, details: `SQL: ${sql}\n\nError: ${message}` });
    request.onError?.(message);
    return message;
  }
  if (request.mode) return handlePlan(request, request.mode, sql, durationMs, response);
  const rowCount = response.result?.rows.length ?? 0;
  const statements = response.statements?.length ?? 1;
  if (statements > 1) log.info(`Script completed: ${statements} statements, ${rowCount} row(s) returned by the last`, { category: QUERY, durationMs });
  else log.info(`Query completed: ${rowCount} row(s) returned`, { category: QUERY, durationMs });
  request.onResult({ ...response, executionTimeMs: durationMs });
  return null;
}

/**
 * The JSON of EXPLAIN's one row and column (a json value, so the server's text, read here with
 * integers kept exact); throws when the reply's size budget left it out or it does not read.
 */
function planValue(response: ExecuteQueryResponse): unknown {
  const result = response.result;
  if (result?.rowsTruncatedAt !== undefined || result?.truncatedValues?.length) {
    throw new Error("its JSON is larger than one reply may carry, so it arrived cut short");
  }
  const cell = result?.rows[0]?.[0];
  return typeof cell === 'string' ? parseJsonExact(cell) : cell;
}

/** The plan of a completed Explain: read, logged and handed to `onPlan`; the error bar text when unreadable. */
function handlePlan(request: RunRequest, mode: ExplainMode, sql: string, durationMs: number, response: ExecuteQueryResponse): string | null {
  const label = MODE_LABEL[mode];
  const rolledBack = explainRun(sql, mode).rollBack;
  try {
    // The plan view measures its first paint from here (see PlanView).
    performance.mark(PLAN_RECEIVED_MARK);
    const model = parsePlan(planValue(response));
    const note = rolledBack ? ' (rolled back)' : '';
    request.log.info(`${label} completed: ${model.nodes.length} plan node(s)${note}`, { category: QUERY, durationMs });
    request.onPlan?.({ model, mode, statement: sql, rolledBack });
    return null;
  } catch (failure) {
    const message = `Could not read the plan: ${failure instanceof Error ? failure.message : String(failure)}`;
    request.log.error(message, { category: QUERY, durationMs, details: `SQL: ${sql}` });
    return message;
  }
}

/** Logs and records a failed call; returns the error bar text. */
function handleFailure(request: RunRequest, sql: string, durationMs: number, failure: unknown): string {
  console.error('[QueryEditor] Query error:', failure);
  const reason = failureReason(failure);
  const message = reason.trim() === '' ? 'Query execution failed' : failureText(reason);
  recordHistory(request, sql, durationMs, { status: 'error', errorMessage: message });
  let details = `SQL: ${sql}\n\nError: ${message}`;
  if (ownErrorText(failure) !== undefined && failure instanceof Error && failure.stack) details += `\n\nStack:\n${failure.stack}`;
  request.log.error(`Query error: ${message}`, { category: QUERY, durationMs, details });
  request.onError?.(message);
  return message;
}

/** The run's call to the core, in the tab's session; rejects when there is no server to run on. */
async function execute(request: RunRequest): Promise<ExecuteQueryResponse> {
  if (!request.serverId) throw new Error('No server connection available');
  const run = request.mode ? explainRun(request.text, request.mode) : { sql: request.text, rollBack: false };
  // A plan is one JSON value, megabytes long for thousands of nodes: it must arrive whole.
  // A user's own query keeps every row past the limit, to be scrolled to; a plan never does.
  const explains = request.mode !== undefined;
  const options = {
    rollBack: run.rollBack,
    wholeValues: explains,
    stream: !explains && !run.rollBack,
    sessionId: request.sessionId,
    database: request.database,
  };
  return dbExecuteQuery(request.serverId, run.sql, QUERY_ROW_LIMIT, request.executionId, options);
}

/**
 * One run of the editor's text: logs the start, executes with the row limit, records the run in
 * the history and the log, and hands a successful response to `onResult` and a failure's message
 * to `onError` (a cancelled run goes to neither: the last result stays). Resolves with the
 * text for the error bar (null when there is none). Blank text does nothing.
 */
export async function runQuery(request: RunRequest): Promise<string | null> {
  const sql = request.text.trim();
  if (!sql) return null;
  const startedAt = performance.now();
  const elapsed = () => Math.round(performance.now() - startedAt);
  const action = request.mode ? `Executing ${MODE_LABEL[request.mode]}` : 'Executing query';
  request.log.info(`${action}: ${queryPreview(sql)}`, { category: QUERY });
  let response: ExecuteQueryResponse;
  try {
    response = await execute(request);
  } catch (failure) {
    request.onTransactionStatus?.(null);
    if (!request.mode) request.onStatements?.(null);
    return handleFailure(request, sql, elapsed(), failure);
  }
  request.onTransactionStatus?.(response.transactionStatus ?? null);
  return handleResponse(request, sql, elapsed(), response);
}
