// Text forms of selected grid cells for the clipboard: tab-separated for spreadsheets, CSV,
// JSON and INSERT statements.
// Big integers (bigint) keep every digit in all of them.
import type { CellValue, ColumnMeta, Row } from '../api';
import { parseJsonExact } from './exactJson';

/** A cell as plain text: empty for NULL, compact JSON for objects and arrays. */
export function plainCellText(value: CellValue | undefined): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') return jsonText(value);
  return String(value);
}

/**
 * JSON text of a value with big integers (bigint) written as their exact digits (JSON.stringify
 * throws on them); compact, or indented by `indent` spaces a level.
 */
function jsonText(value: unknown, indent = 0, depth = 0): string {
  if (typeof value === 'bigint') return value.toString();
  const inner = indent ? `\n${' '.repeat(indent * (depth + 1))}` : '';
  const outer = indent ? `\n${' '.repeat(indent * depth)}` : '';
  if (Array.isArray(value)) {
    if (value.length === 0) return '[]';
    return `[${inner}${value.map((item) => jsonText(item, indent, depth + 1)).join(`,${inner}`)}${outer}]`;
  }
  if (value !== null && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>).filter(([, v]) => v !== undefined);
    if (entries.length === 0) return '{}';
    const members = entries.map(([k, v]) => `${JSON.stringify(k)}:${indent ? ' ' : ''}${jsonText(v, indent, depth + 1)}`);
    return `{${inner}${members.join(`,${inner}`)}${outer}}`;
  }
  return JSON.stringify(value ?? null);
}

/** Quotes a field that holds the separator, a line break or a quote, doubling its quotes. */
function field(text: string, separator: string): string {
  if (text.includes(separator) || text.includes('\n') || text.includes('\r') || text.includes('"')) {
    return `"${text.replaceAll('"', '""')}"`;
  }
  return text;
}

function delimited(rows: Row[], columns: ColumnMeta[], separator: string, header: boolean): string {
  const lines = rows.map((row) => columns.map((c) => field(plainCellText(row[c.name]), separator)).join(separator));
  if (header) lines.unshift(columns.map((c) => field(c.name, separator)).join(separator));
  return lines.join('\r\n');
}

/** Tab-separated values, no header: what a spreadsheet reads from a paste. */
export function toTsv(rows: Row[], columns: ColumnMeta[]): string {
  return delimited(rows, columns, '\t', false);
}

/** CSV with a header row (RFC 4180: CRLF line ends, quoted fields where needed). */
export function toCsv(rows: Row[], columns: ColumnMeta[]): string {
  return delimited(rows, columns, ',', true);
}

/** A JSON array of row objects with the selected columns, in column order. */
export function toJson(rows: Row[], columns: ColumnMeta[]): string {
  const objects = rows.map(
    (row) => `  {${columns.map((c) => `${JSON.stringify(c.name)}: ${jsonText(row[c.name] ?? null)}`).join(', ')}}`,
  );
  return `[\n${objects.join(',\n')}\n]`;
}

export function quoteIdentifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

function quoteLiteral(text: string): string {
  return `'${text.replaceAll("'", "''")}'`;
}

/** A JSON array (how array cells arrive) as an array literal's text. */
function arrayLiteral(values: CellValue[]): string {
  const items = values.map((item) => {
    if (item === null) return 'NULL';
    if (Array.isArray(item)) return arrayLiteral(item);
    const text = typeof item === 'object' ? jsonText(item) : String(item);
    return `"${text.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;
  });
  return `{${items.join(',')}}`;
}

/** The SQL literal of a cell of a column of type `dataType`. */
export function sqlLiteral(value: CellValue | undefined, dataType: string): string {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  if (Array.isArray(value) && !/^jsonb?$/.test(dataType)) return quoteLiteral(arrayLiteral(value));
  if (typeof value === 'object') return quoteLiteral(jsonText(value));
  return quoteLiteral(value);
}

/** One INSERT statement per row; generated and identity-always columns are left out. */
export function toInserts(
  rows: Row[],
  columns: ColumnMeta[],
  schemaName: string,
  tableName: string,
  readOnlyColumns: string[],
): string {
  const written = columns.filter((c) => !readOnlyColumns.includes(c.name));
  const target = `${quoteIdentifier(schemaName)}.${quoteIdentifier(tableName)}`;
  const names = written.map((c) => quoteIdentifier(c.name)).join(', ');
  return rows
    .map((row) => `INSERT INTO ${target} (${names}) VALUES (${written.map((c) => sqlLiteral(row[c.name], c.dataType)).join(', ')});`)
    .join('\n');
}

/** The full text of a value for the cell viewer: JSON pretty-printed. */
export function viewerText(value: CellValue | undefined): string {
  if (value === null || value === undefined) return '(NULL)';
  if (typeof value === 'object') return jsonText(value, 2);
  if (typeof value === 'string' && /^\s*[[{]/.test(value)) {
    try {
      return jsonText(parseJsonExact(value), 2);
    } catch {
      return value;
    }
  }
  return String(value);
}
