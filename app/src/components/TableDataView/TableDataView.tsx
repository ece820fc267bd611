import { TableVirtuoso } from 'react-virtuoso';
import type { ColumnMeta, Row } from '../../api';
import { formatCellValue, formatCount } from '../../lib/format';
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
  const { columns, rows, totalCount, loading, error, page, pageCount, goToPage } = useTablePage(
    schemaName,
    tableName,
    serverId,
  );

  if (loading && rows.length === 0) return <div className={classes.centred}>Loading data...</div>;
  if (error !== null) return <div className={`${classes.centred} ${classes.error}`}>{error}</div>;

  return (
    <div className={classes.view}>
      <div className={classes.headerBar}>
        <h3 className={classes.title}>{`${schemaName}.${tableName}`}</h3>
        <span className={classes.total}>{`${formatCount(totalCount)} rows`}</span>
      </div>
      <div className={classes.tableArea}>
        <TableVirtuoso
          style={{ height: '100%' }}
          data={rows}
          fixedHeaderContent={() => <HeaderRow columns={columns} />}
          itemContent={(_, row) => <Cells columns={columns} row={row} />}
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

function Cells({ columns, row }: { columns: ColumnMeta[]; row: Row }) {
  return (
    <>
      {columns.map((column) => {
        const value = row[column.name];
        const text = formatCellValue(value);
        return (
          <td key={column.name} className={value === null ? `${classes.cell} ${classes.null}` : classes.cell} title={text}>
            {text}
          </td>
        );
      })}
    </>
  );
}
