import { useState } from 'react';
import type { ServerNotice } from '../../api';
import { formatCount } from '../../lib/format';
import { formatDuration } from '../../lib/formatDuration';
import { labelledFailure } from '../../lib/failureText';
import type { ScriptRun, ShownStatement } from '../../stores/useScriptRunStore';
import { QueryResults } from '../QueryResults/QueryResults';
import classes from './ScriptResults.module.css';

export interface ScriptResultsProps {
  run: ScriptRun;
  /** The tab and server, so a result set can be exported whole. */
  owner?: { tabId: string; serverId: string };
}

const PREVIEW_LENGTH = 60;

/** One line of the statement's text, cut to fit a tab label. */
function preview(sql: string): string {
  const line = sql.replace(/\s+/g, ' ').trim();
  return line.length > PREVIEW_LENGTH ? `${line.slice(0, PREVIEW_LENGTH)}…` : line;
}

/** What a statement's tab says: its command tag, or how it ended. */
function outcomeLabel(statement: ShownStatement): string {
  if (statement.status === 'error') return 'Error';
  if (statement.status === 'cancelled') return 'Cancelled';
  return statement.commandTag ?? 'Done';
}

/** Whether what ran before the failure (or everything) is committed, from where the tab's session stands. */
export function transactionNote(run: ScriptRun): string {
  const failed = run.failedStatement !== undefined || run.status === 'cancelled';
  switch (run.transactionStatus) {
    case 'inTransaction':
      return "Inside this tab's open transaction: nothing is committed until COMMIT";
    case 'failed':
      return "This tab's transaction failed: nothing is committed, and only ROLLBACK is accepted";
    case 'active':
      return 'The last statement is still receiving its rows';
    case 'idle':
      return failed ? 'The statements before it were committed as they ran' : 'Each statement was committed as it ran';
    default:
      return "The session's state is not known";
  }
}

function Notices({ notices, omitted }: { notices: ServerNotice[]; omitted?: number }) {
  if (notices.length === 0) return null;
  return (
    <ul className={classes.notices} aria-label="Notices">
      {notices.map((notice, index) => (
        <li key={index}>
          <span className={classes.severity}>{notice.severity}</span> {notice.message}
          {notice.detail && <div className={classes.muted}>DETAIL: {notice.detail}</div>}
          {notice.hint && <div className={classes.muted}>HINT: {notice.hint}</div>}
        </li>
      ))}
      {omitted ? <li className={classes.muted}>{formatCount(omitted)} more not kept</li> : null}
    </ul>
  );
}

function StatementError({ statement, at }: { statement: ShownStatement; at?: ScriptRun['errorAt'] }) {
  const fields = statement.errorFields;
  return (
    <div className={classes.error} role="alert">
      <div>{labelledFailure(statement.error ?? 'Statement failed')}</div>
      {at && <div className={classes.muted}>{`at line ${at.line}, column ${at.column}`}</div>}
      {fields?.context && <div className={classes.muted}>CONTEXT: {fields.context}</div>}
      {fields?.sqlState && <div className={classes.muted}>SQLSTATE {fields.sqlState}</div>}
    </div>
  );
}

function StatementBody({ run, statement, owner }: { run: ScriptRun; statement: ShownStatement; owner?: ScriptResultsProps['owner'] }) {
  const failedHere = run.failedStatement !== undefined && run.statements[run.failedStatement] === statement;
  const rows = statement.kind === 'rows' && statement.result;
  return (
    <div className={classes.body}>
      <pre className={classes.sql}>{statement.sql}</pre>
      <Notices notices={statement.notices} omitted={statement.noticesOmitted} />
      {failedHere && <StatementError statement={statement} at={run.errorAt} />}
      {statement.status === 'cancelled' && <div className={classes.muted}>Cancelled: the statements after it did not run</div>}
      {statement.status === 'completed' && !rows && (
        <div className={classes.command}>
          <span className={classes.tag}>{statement.commandTag ?? 'Completed'}</span>
          {statement.rowsAffected !== undefined && <span>{`${formatCount(statement.rowsAffected)} row(s) affected`}</span>}
          <span className={classes.badge}>{formatDuration(statement.executionTimeMs)}</span>
        </div>
      )}
      {rows && (
        <div className={classes.grid}>
          <QueryResults
            result={rows}
            executionTimeMs={statement.executionTimeMs}
            executedAt={run.executedAt}
            exportFrom={owner && { owner: owner.tabId, serverId: owner.serverId, sql: statement.sql }}
          />
        </div>
      )}
    </div>
  );
}

/** Every statement of the tab's last run, one tab each, with where the session's transaction stands. */
export function ScriptResults({ run, owner }: ScriptResultsProps) {
  const initial = run.failedStatement ?? run.statements.length - 1;
  const [shownRun, setShownRun] = useState(run);
  const [chosen, setChosen] = useState(initial);
  // A new run shows its failure, or its last statement.
  if (shownRun !== run) {
    setShownRun(run);
    setChosen(initial);
  }
  const statement = run.statements[Math.min(chosen, run.statements.length - 1)];
  return (
    <div className={classes.root} data-testid="script-results">
      <div className={classes.summary}>
        <span>{`${run.statements.length} statements`}</span>
        <span className={classes.muted}>{transactionNote(run)}</span>
      </div>
      <div className={classes.tabs} role="tablist" aria-label="Statements">
        {run.statements.map((each, index) => (
          <button
            key={index}
            type="button"
            role="tab"
            aria-selected={each === statement}
            className={classes.tab}
            data-status={each.status}
            title={preview(each.sql)}
            onClick={() => setChosen(index)}
          >
            <span className={classes.index}>{index + 1}</span> {outcomeLabel(each)}
            {each.notices.length > 0 && <span className={classes.noticeCount} aria-label="has notices">{` · ${each.notices.length}`}</span>}
          </button>
        ))}
      </div>
      {statement && <StatementBody run={run} statement={statement} owner={owner} />}
    </div>
  );
}

/** The notices of a one-statement run, above its rows. */
export function StatementNotices({ statement }: { statement: ShownStatement }) {
  return <Notices notices={statement.notices} omitted={statement.noticesOmitted} />;
}
