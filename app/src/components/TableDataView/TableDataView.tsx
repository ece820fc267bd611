import { TableVirtuoso } from 'react-virtuoso';
import type { ColumnMeta, Row } from '../../api';
import { useMemo } from 'react';
import { formatCount } from '../../lib/format';
import { DataCell, truncatedLookup } from '../DataCell/DataCell';
import { Pagination } from './Pagination';
import { useTablePage } from './useTablePage';
import classes from './TableDataView.module.css';

export interface TableDataViewProps {
  schemaName: string;
  tableName: string;
  serverId: string;
}

/** The rows of one table, a page of 100 at a time, read-only. */
export function TableDataView({ schemaName, tableName, serverId }: TableDataViewProps) {
  const { columns, rows, totalCount, loading, error, page, pageCount, goToPage, cuts } = useTablePage(
    schemaName,
    tableName,
    serverId,
  );

  const isTruncated = useMemo(() => truncatedLookup(cuts.truncatedValues), [cuts.truncatedValues]);

  if (loading && rows.length === 0) return <div className={classes.centred}>Loading data...</div>;
  if (error !== null) return <div className={`${classes.centred} ${classes.error}`}>{error}</div>;

  return (
    <div className={classes.view}>
      <div className={classes.headerBar}>
        <h3 className={classes.title}>{`${schemaName}.${tableName}`}</h3>
        <span className={classes.total}>{`${formatCount(totalCount)} rows`}</span>
        {cuts.rowsTruncatedAt !== undefined && (
          <span className={classes.truncatedNotice}>{`result truncated at ${formatCount(cuts.rowsTruncatedAt)} rows`}</span>
        )}
      </div>
      <div className={classes.tableArea}>
        <TableVirtuoso
          style={{ height: '100%' }}
          data={rows}
          fixedHeaderContent={() => <HeaderRow columns={columns} />}
          itemContent={(index, row) => <Cells columns={columns} row={row} index={index} isTruncated={isTruncated} />}
        />
      </div>
      {pageCount > 1 && <Pagination page={page} pageCount={pageCount} onPage={goToPage} />}
    </div>
  );
}

function HeaderRow({ columns }: { columns: ColumnMeta[] }) {
  return (
    <tr>
      {columns.map((column) => (
        <th key={column.name} className={classes.headerCell}>
          <div>{column.name}</div>
          <div className={classes.dataType}>{column.dataType}</div>
        </th>
      ))}
    </tr>
  );
}

interface CellsProps {
  columns: ColumnMeta[];
  row: Row;
  index: number;
  isTruncated: (row: number, column: string) => boolean;
}

function Cells({ columns, row, index, isTruncated }: CellsProps) {
  return (
    <>
      {columns.map((column) => (
        <DataCell
          key={column.name}
          value={row[column.name]}
          dataType={column.dataType}
          cellClass={classes.cell}
          nullClass={classes.null}
          truncated={isTruncated(index, column.name)}
        />
      ))}
    </>
  );
}
