import { Badge, CopyButton, Button } from '@mantine/core';
import { Fragment, useState } from 'react';
import type { ActivitySession, BackendSignal } from '../../api';
import { FLAG_LABELS, formatSeconds, nextSort, type SessionColumn, type SessionRow, type SessionSort } from './activityModel';
import { SignalButtons } from './SignalButtons';
import classes from './ActivityView.module.css';

const COLUMNS: Array<{ key: SessionColumn; label: string; numeric?: boolean }> = [
  { key: 'pid', label: 'PID', numeric: true },
  { key: 'user', label: 'User' },
  { key: 'database', label: 'Database' },
  { key: 'application', label: 'Application' },
  { key: 'state', label: 'State' },
  { key: 'duration', label: 'Duration', numeric: true },
  { key: 'transactionAge', label: 'Transaction', numeric: true },
  { key: 'statement', label: 'Statement' },
  { key: 'wait', label: 'Wait' },
  { key: 'clientAddress', label: 'Client' },
  { key: 'backendType', label: 'Backend' },
];

const FLAG_COLOURS = { 'long-running': 'orange', 'long-transaction': 'yellow', aborted: 'red' } as const;

export interface SessionsTableProps {
  rows: SessionRow[];
  sort: SessionSort | null;
  onSort: (sort: SessionSort | null) => void;
  onSignal: (session: ActivitySession, signal: BackendSignal) => void;
}

const seconds = (value: number | null) => (value === null ? '' : formatSeconds(value));

/** The sessions, one a row; a click on a statement shows it whole below its row. */
export function SessionsTable({ rows, sort, onSort, onSignal }: SessionsTableProps) {
  // Keyed by pid and start time, so a new process that gets an old pid starts folded.
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const keyOf = (session: ActivitySession) => `${session.pid}@${session.backendStart ?? ''}`;
  const toggle = (key: string) =>
    setOpen((previous) => {
      const next = new Set(previous);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  return (
    <table className={classes.sessions}>
      <thead>
        <tr>
          {COLUMNS.map(({ key, label, numeric }) => {
            const direction = sort?.column === key ? sort.dir : null;
            return (
              <th
                key={key}
                className={numeric ? `${classes.sortable} ${classes.numeric}` : classes.sortable}
                aria-sort={direction === 'asc' ? 'ascending' : direction === 'desc' ? 'descending' : 'none'}
                title="Sort"
                onClick={() => onSort(nextSort(sort, key))}
              >
                {label}
                {direction && <span className={classes.arrow}>{direction === 'asc' ? ' ▲' : ' ▼'}</span>}
              </th>
            );
          })}
          <th aria-label="Actions" className={classes.actions} />
        </tr>
      </thead>
      <tbody>
        {rows.map((row) => {
          const { session } = row;
          const key = keyOf(session);
          const expanded = open.has(key);
          return (
            <Fragment key={key}>
              <tr data-pid={session.pid} data-flag={row.flag ?? undefined} className={row.flag ? classes[row.flag] : undefined}>
                <td className={classes.numeric}>{session.pid}</td>
                <td>{session.user}</td>
                <td>{session.database}</td>
                <td className={classes.clip} title={session.application}>
                  {session.application}
                </td>
                <td className={classes.stateCell}>
                  {/* A process of the server itself has no state: what it is says more. */}
                  {session.state ?? <span className={classes.muted}>{session.backendType}</span>}
                  {row.waitingFor && (
                    <Badge size="xs" radius="sm" variant="filled" color="orange" ml={6} className={classes.badge}>
                      {row.waitingFor}
                    </Badge>
                  )}
                  {row.flag && (
                    <Badge size="xs" radius="sm" variant="light" color={FLAG_COLOURS[row.flag]} ml={6} className={classes.badge}>
                      {FLAG_LABELS[row.flag]}
                    </Badge>
                  )}
                  {session.own && (
                    <Badge size="xs" radius="sm" variant="outline" color="gray" ml={6} className={classes.badge}>
                      this tool
                    </Badge>
                  )}
                </td>
                <td className={classes.numeric}>{seconds(row.duration)}</td>
                <td className={classes.numeric}>{seconds(row.transactionAge)}</td>
                <td className={classes.statement}>
                  {row.statement && (
                    <button
                      type="button"
                      className={classes.statementButton}
                      aria-expanded={expanded}
                      title={expanded ? 'Hide the statement' : 'Show the whole statement'}
                      onClick={() => toggle(key)}
                    >
                      {row.statement}
                    </button>
                  )}
                </td>
                <td>{row.wait}</td>
                <td>{session.clientAddress}</td>
                <td className={classes.muted}>{session.backendType}</td>
                <td className={classes.actions}>
                  <SignalButtons session={session} onSignal={onSignal} icons />
                </td>
              </tr>
              {expanded && (
                <tr className={classes.detailRow}>
                  <td colSpan={COLUMNS.length + 1}>
                    <div className={classes.detail}>
                      <pre className={classes.fullStatement} aria-label={`Statement of pid ${session.pid}`}>
                        {session.query}
                      </pre>
                      <CopyButton value={session.query ?? ''}>
                        {({ copied, copy }) => (
                          <Button size="compact-xs" variant="default" onClick={copy}>
                            {copied ? 'Copied' : 'Copy'}
                          </Button>
                        )}
                      </CopyButton>
                    </div>
                  </td>
                </tr>
              )}
            </Fragment>
          );
        })}
      </tbody>
    </table>
  );
}
