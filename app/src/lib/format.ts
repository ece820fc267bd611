import { stringifyExact } from './exactJson';

/**
 * Full text of one cell, as copied: "(NULL)" only for SQL NULL, compact JSON for objects and
 * arrays, every digit of a big integer. A missing member (no such column in the row) is empty.
 */
export function formatCellValue(value: unknown): string {
  if (value === null) return '(NULL)';
  if (value === undefined) return '';
  if (typeof value === 'object') return stringifyExact(value);
  return String(value);
}

/** Longest text a cell shows; laying out megabytes of text in one table cell stalls the window. */
export const CELL_DISPLAY_CHARS = 1000;

/** The start of a long text, with an ellipsis when it goes on. */
export function clampDisplayText(text: string, limit = CELL_DISPLAY_CHARS): string {
  return text.length <= limit ? text : `${text.slice(0, limit)}…`;
}

const NUMERIC_TYPES = new Set([
  'int2', 'int4', 'int8', 'float4', 'float8', 'numeric', 'money', 'oid',
  'smallint', 'integer', 'bigint', 'real', 'double precision',
]);

/** Whether a column's type (a typname of a query result or the formatted type of a table column) holds numbers. */
export function isNumericType(dataType: string): boolean {
  return NUMERIC_TYPES.has(dataType) || dataType.startsWith('numeric(');
}

/**
 * Orders two cells of one column: SQL NULLs last, numbers (BigInts included) by value, numeric
 * text (numeric, money) by its number when both read as one, everything else by its text.
 */
export function compareCellValues(a: unknown, b: unknown): number {
  if (a === null || a === undefined) return b === null || b === undefined ? 0 : 1;
  if (b === null || b === undefined) return -1;
  const isNumber = (v: unknown) => typeof v === 'number' || typeof v === 'bigint';
  if (isNumber(a) && isNumber(b)) return a < (b as number) ? -1 : a > (b as number) ? 1 : 0;
  const textA = formatCellValue(a);
  const textB = formatCellValue(b);
  if (/^-?\d+(\.\d+)?$/.test(textA) && /^-?\d+(\.\d+)?$/.test(textB)) {
    return compareDecimalText(textA, textB);
  }
  return textA < textB ? -1 : textA > textB ? 1 : 0;
}

/** Exact order of two decimal texts (no exponent), whatever their length. */
function compareDecimalText(a: string, b: string): number {
  const negA = a.startsWith('-');
  const negB = b.startsWith('-');
  if (negA !== negB) return negA ? -1 : 1;
  const sign = negA ? -1 : 1;
  const [intA, fracA = ''] = a.replace('-', '').split('.');
  const [intB, fracB = ''] = b.replace('-', '').split('.');
  const wholeA = intA.replace(/^0+(?=\d)/, '');
  const wholeB = intB.replace(/^0+(?=\d)/, '');
  if (wholeA.length !== wholeB.length) return sign * (wholeA.length < wholeB.length ? -1 : 1);
  const width = Math.max(fracA.length, fracB.length);
  const digitsA = wholeA + fracA.padEnd(width, '0');
  const digitsB = wholeB + fracB.padEnd(width, '0');
  return digitsA === digitsB ? 0 : sign * (digitsA < digitsB ? -1 : 1);
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** Byte count in B, KB, MB or GB (binary multiples, one decimal above bytes). */
export function formatByteSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${(bytes / GB).toFixed(1)} GB`;
}

/** A count with the user's locale digit grouping (12345 reads 12,345 in English). */
export function formatCount(count: number): string {
  return count.toLocaleString();
}
