import { memo } from 'react';
import type { ColumnMeta, Row } from '../../api';
import { formatCellValue } from '../../lib/format';
import classes from './QueryResults.module.css';

interface ResultTableProps {
  columns: ColumnMeta[];
  rows: Row[];
}

/** Rows and columns of a result; the header stays in view while the body scrolls both ways. */
export const ResultTable = memo(function ResultTable({ columns, rows }: ResultTableProps) {
  return (
    <div className={classes.scroller}>
      <table className={classes.table}>
        <thead>
          <tr>
            {columns.map((column, index) => (
              <th key={index} className={classes.headCell}>
                {column.name}
                <span className={classes.dataType}>{column.dataType}</span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, rowIndex) => (
            <tr key={rowIndex}>
              {columns.map((column, index) => {
                const value = row[column.name];
                return (
                  <td key={index} className={value === null ? `${classes.cell} ${classes.null}` : classes.cell}>
                    {formatCellValue(value)}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
});
