import { forwardRef, memo } from 'react';
import { TableVirtuoso, type TableVirtuosoHandle } from 'react-virtuoso';
import type { ColumnMeta, Row } from '../../api';
import { DataCell, truncatedLookup } from '../DataCell/DataCell';
import classes from './QueryResults.module.css';

interface ResultTableProps {
  columns: ColumnMeta[];
  rows: Row[];
  /**
   * A streamed result: `rowCount` rows, read through `rowAt` (undefined while a row is on its
   * way) instead of `rows`.
   */
  streamed?: { rowCount: number; rowAt: (index: number) => Row | undefined };
  /** Whether the core cut the value at this row index and column position short. */
  isTruncated?: (row: number, column: number) => boolean;
}

function HeaderRow({ columns }: { columns: ColumnMeta[] }) {
  return (
    <tr>
      {columns.map((column, index) => (
        <th key={index} className={classes.headCell}>
          {column.name}
          <span className={classes.dataType}>{column.dataType}</span>
        </th>
      ))}
    </tr>
  );
}

// Memoised: a scroll step re-renders the list, and rows already in view need not be rebuilt.
const Cells = memo(function Cells({
  columns,
  row,
  index,
  isTruncated,
}: {
  columns: ColumnMeta[];
  row: Row;
  index: number;
  isTruncated: (row: number, column: number) => boolean;
}) {
  return columns.map((column, position) => (
    <DataCell
      key={position}
      value={row[position]}
      dataType={column.dataType}
      cellClass={classes.cell}
      nullClass={classes.null}
      truncated={isTruncated(index, position)}
    />
  ));
});

const nothingTruncated = truncatedLookup(undefined, []);

/** A row still on its way from the core. */
function PendingCells({ columns }: { columns: ColumnMeta[] }) {
  return columns.map((_, position) => (
    <td key={position} className={classes.cell} data-pending="">
      …
    </td>
  ));
}

/**
 * Rows and columns of a result, scrolling both ways under a fixed header. Only the rows in
 * view are in the document (deliberately virtualised): a plain table of 1000 rows × 50 columns
 * took seconds to lay out in the window and could not scroll smoothly. The list fills its area
 * after any layout change around it (an error bar, a resize, the history panel closing).
 */
export const ResultTable = memo(
  forwardRef<TableVirtuosoHandle, ResultTableProps>(function ResultTable(
    { columns, rows, streamed, isTruncated = nothingTruncated },
    ref,
  ) {
    return (
      <div className={classes.tableArea}>
        {streamed ? (
          <TableVirtuoso
            ref={ref}
            style={{ position: 'absolute', inset: 0, height: 'auto' }}
            totalCount={streamed.rowCount}
            fixedHeaderContent={() => <HeaderRow columns={columns} />}
            itemContent={(index) => {
              const row = streamed.rowAt(index);
              return row ? <Cells columns={columns} row={row} index={index} isTruncated={isTruncated} /> : <PendingCells columns={columns} />;
            }}
          />
        ) : (
          <TableVirtuoso
            ref={ref}
            // Pinned to the area's edges rather than given a percentage height: the viewport is the
            // area's box from the first layout on and follows every change of it.
            style={{ position: 'absolute', inset: 0, height: 'auto' }}
            data={rows}
            fixedHeaderContent={() => <HeaderRow columns={columns} />}
            itemContent={(index, row) => <Cells columns={columns} row={row} index={index} isTruncated={isTruncated} />}
          />
        )}
      </div>
    );
  }),
);
