import type { ComponentPropsWithoutRef } from 'react';
import type { CellValue, ColumnMeta, TruncatedValue } from '../../api';
import { clampDisplayText, formatCellValue, isNumericType } from '../../lib/format';
import { isJsonType, jsonCellText } from '../../lib/jsonCell';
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

/** The text a cell shows in full: a json value as the server printed it. */
function cellText(value: unknown, isJson: boolean): string {
  return isJson ? jsonCellText(value as Exclude<CellValue, null>) : formatCellValue(value);
}

/**
 * One table cell of data, shared by the results and the table view: "(NULL)" only for SQL NULL,
 * numbers right-aligned in monospace with every digit, a json value as the server's text in the
 * JSON style (so a JSON null reads null, not "(NULL)"), long text shown by its start (the full
 * value is what is copied), and a notice on a value the core cut short.
 */
export function DataCell({ value, dataType, cellClass, nullClass, truncated = false, ...element }: DataCellProps) {
  const isJson = value !== null && value !== undefined && isJsonType(dataType);
  const shown = clampDisplayText(cellText(value, isJson));
  const classNames = [cellClass];
  if (value === null) classNames.push(nullClass);
  if (value !== null && isNumericType(dataType)) classNames.push(classes.number);
  if (isJson) classNames.push(classes.json);
  return (
    <td {...element} className={classNames.join(' ')} title={shown} data-json={isJson || undefined}>
      {truncated && <span className={classes.truncated}>value truncated</span>}
      {shown}
    </td>
  );
}

/**
 * The cut values of a reply as a lookup by row index and column position. A record that names its
 * column only by name marks every column of that name: a value that may be cut is never edited.
 */
export function truncatedLookup(
  values: TruncatedValue[] | undefined,
  columns: ColumnMeta[],
): (row: number, column: number) => boolean {
  if (!values || values.length === 0) return () => false;
  const keys = new Set<string>();
  for (const value of values) {
    const positions = value.index !== undefined ? [value.index] : columns.flatMap((c, i) => (c.name === value.column ? [i] : []));
    for (const position of positions) keys.add(`${value.row}:${position}`);
  }
  return (row, column) => keys.has(`${row}:${column}`);
}
