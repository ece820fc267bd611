import { useMemo, useRef, useState } from 'react';
import type { TableVirtuosoHandle } from 'react-virtuoso';
import type { QueryResult, ResultStreamInfo } from '../../api';
import { truncatedLookup } from '../DataCell/DataCell';
import { formatCount } from '../../lib/format';
import { formatDuration } from '../../lib/formatDuration';
import { ExportControl } from '../ExportRows/ExportControl';
import { CopyResultMenu } from './CopyResultMenu';
import classes from './QueryResults.module.css';
import { ResultTable } from './ResultTable';
import { resultAgeText } from './resultAge';
import { SortFilterBar } from './SortFilterBar';
import { isOrdered, NO_ORDER, orderedPositions, sortFilterUnavailable, useAllRows, type RowOrder } from './sortedRows';
import { useNow } from './useNow';
import { useStreamedRows } from './useStreamedRows';

export interface QueryResultsProps {
  result: QueryResult;
  executionTimeMs?: number;
  /** When the result was stored, in milliseconds since 1970. */
  executedAt?: number;
  /**
   * The statement that gave the result, its server and the tab it belongs to: offers an export
   * of its every row.
   */
  exportFrom?: { owner: string; serverId: string; database?: string; sql: string };
}

const AGE_TICK_MS = 1000;

/**
 * A result larger than its reply: the rows received so far (growing while the core still
 * receives them), any of them a scroll away.
 */
function StreamedResults({ result, stream, executionTimeMs, exportFrom }: QueryResultsProps & { stream: ResultStreamInfo }) {
  const rows = useStreamedRows(stream, result.rows, result.truncatedValues);
  const table = useRef<TableVirtuosoHandle>(null);
  // The names of types the core could not name while the rows arrived come with its status.
  const columns = rows.columns ?? result.columns;
  const [order, setOrder] = useState<RowOrder>(NO_ORDER);
  const unavailable = sortFilterUnavailable(rows.complete, rows.rowsReceived);
  const ordering = unavailable === null && isOrdered(order);
  const all = useAllRows(stream.handle, rows.rowsReceived, ordering);
  const ordered = useMemo(() => {
    if (!ordering || !all.rows) return null;
    const loaded = all.rows;
    const positions = orderedPositions(loaded, order);
    return {
      rows: positions.map((position) => loaded[position]),
      isTruncated: (row: number, column: number) => all.cuts.has(`${positions[row]}:${column}`),
    };
  }, [ordering, all, order]);
  // A new object whenever blocks arrive, so the rows in view are drawn again.
  const streamed = useMemo(
    () => ({ rowCount: rows.rowsReceived, rowAt: rows.rowAt, version: rows.version }),
    [rows.rowsReceived, rows.rowAt, rows.version],
  );
  const state = rows.complete
    ? rows.status === 'completed'
      ? 'all rows received'
      : rows.status === 'cancelled'
        ? 'stopped: cancelled'
        : `stopped: ${rows.error ?? 'failed'}`
    : 'receiving…';
  return (
    <div className={classes.root} data-testid="streamed-result">
      <div className={classes.header}>
        <span data-testid="rows-received">{`${formatCount(rows.rowsReceived)} rows`}</span>
        <span className={classes.muted}>{state}</span>
        {executionTimeMs !== undefined && <span className={classes.badge}>{formatDuration(executionTimeMs)}</span>}
        <button
          type="button"
          className={classes.more}
          onClick={() =>
            table.current?.scrollToIndex({ index: Math.max((ordered?.rows.length ?? rows.rowsReceived) - 1, 0), align: 'end' })
          }
        >
          Last row
        </button>
        {ordered && <span className={classes.muted} data-testid="rows-shown">{`${formatCount(ordered.rows.length)} shown`}</span>}
        {exportFrom && (
          <ExportControl
            owner={exportFrom.owner}
            serverId={exportFrom.serverId}
            source={() => ({ result: { handle: stream.handle } })}
            baseName="query-result"
            estimate={rows.rowsReceived}
          />
        )}
      </div>
      <SortFilterBar columns={columns} order={order} onChange={setOrder} unavailable={unavailable} />
      {ordering && !ordered && <div className={classes.muted}>{all.error ?? 'Reading every row to sort and filter…'}</div>}
      {ordered ? (
        <ResultTable ref={table} columns={columns} rows={ordered.rows} isTruncated={ordered.isTruncated} />
      ) : (
        <ResultTable ref={table} columns={columns} rows={result.rows} streamed={streamed} isTruncated={rows.isTruncated} />
      )}
    </div>
  );
}

export function QueryResults(props: QueryResultsProps) {
  if (props.result.stream) return <StreamedResults {...props} stream={props.result.stream} />;
  return <LoadedResults {...props} />;
}

function LoadedResults({ result, executionTimeMs, executedAt, exportFrom }: QueryResultsProps) {
  const now = useNow(AGE_TICK_MS, executedAt !== undefined);
  const { columns, rows, totalRowCount, hasMore, rowsTruncatedAt, truncatedValues } = result;
  const isTruncated = useMemo(() => truncatedLookup(truncatedValues, columns), [truncatedValues, columns]);

  if (rows.length === 0 && rowsTruncatedAt === undefined) return <div className={classes.empty}>No results returned</div>;

  const showsPart = totalRowCount !== undefined && totalRowCount !== 0 && totalRowCount > rows.length;
  return (
    <div className={classes.root}>
      <div className={classes.header}>
        <span>
          {formatCount(rows.length)} rows
          {showsPart && <span className={classes.muted}>{` (showing first ${rows.length} of ${formatCount(totalRowCount)})`}</span>}
        </span>
        {executionTimeMs !== undefined && <span className={classes.badge}>{formatDuration(executionTimeMs)}</span>}
        {executedAt !== undefined && <span className={classes.muted}>{resultAgeText(executedAt, now)}</span>}
        {rowsTruncatedAt !== undefined && (
          <span className={classes.more}>{`result truncated at ${formatCount(rowsTruncatedAt)} rows`}</span>
        )}
        {hasMore && rowsTruncatedAt === undefined && <span className={classes.more}>More results available</span>}
        <CopyResultMenu columns={columns} rows={rows} />
        {exportFrom && (
          <ExportControl
            owner={exportFrom.owner}
            serverId={exportFrom.serverId}
            database={exportFrom.database}
            source={() => ({ sql: exportFrom.sql })}
            baseName="query-result"
            estimate={totalRowCount}
          />
        )}
      </div>
      <ResultTable columns={columns} rows={rows} isTruncated={isTruncated} />
    </div>
  );
}
