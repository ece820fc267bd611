import type { ComponentPropsWithoutRef } from 'react';
import { clampDisplayText, formatCellValue, isNumericType } from '../../lib/format';
import classes from './DataCell.module.css';

/** Attributes and handlers of the cell element beyond what DataCell sets itself. */
type CellElementProps = Omit<ComponentPropsWithoutRef<'td'>, 'className' | 'title' | 'children'>;

export interface DataCellProps extends CellElementProps {
  value: unknown;
  dataType: string;
  /** The view's own cell and SQL NULL styles (the cell's may name several classes). */
  cellClass: string;
  nullClass: string;
  /** The core cut this value short to keep its reply within budget. */
  truncated?: boolean;
}

/**
 * One table cell of data, shared by the results and the table view: "(NULL)" only for SQL NULL,
 * numbers right-aligned in monospace with every digit, long text shown by its start (the full
 * value is what is copied), and a notice on a value the core cut short.
 */
export function DataCell({ value, dataType, cellClass, nullClass, truncated = false, ...element }: DataCellProps) {
  const text = formatCellValue(value);
  const shown = clampDisplayText(text);
  const classNames = [cellClass];
  if (value === null) classNames.push(nullClass);
  if (value !== null && isNumericType(dataType)) classNames.push(classes.number);
  return (
    <td {...element} className={classNames.join(' ')} title={shown}>
      {truncated && <span className={classes.truncated}>value truncated</span>}
      {shown}
    </td>
  );
}

/** The cut values of a reply as a lookup by row index and column name. */
export function truncatedLookup(values: { row: number; column: string }[] | undefined): (row: number, column: string) => boolean {
  if (!values || values.length === 0) return () => false;
  const keys = new Set(values.map((value) => `${value.row}\u0000${value.column}`));
  return (row, column) => keys.has(`${row}\u0000${column}`);
}
