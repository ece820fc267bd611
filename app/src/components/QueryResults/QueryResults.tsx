import { useMemo } from 'react';
import type { QueryResult } from '../../api';
import { truncatedLookup } from '../DataCell/DataCell';
import { formatCount } from '../../lib/format';
import { formatDuration } from '../../lib/formatDuration';
import { ExportControl } from '../ExportRows/ExportControl';
import { CopyResultMenu } from './CopyResultMenu';
import classes from './QueryResults.module.css';
import { ResultTable } from './ResultTable';
import { resultAgeText } from './resultAge';
import { useNow } from './useNow';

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

export function QueryResults({ result, executionTimeMs, executedAt, exportFrom }: QueryResultsProps) {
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
