// Text forms of selected grid cells for the clipboard: tab-separated for spreadsheets, CSV,
// JSON and INSERT statements. Each row holds one cell per column given, in column order.
// Big integers (bigint) and json values keep every digit in all of them.
import type { CellValue, ColumnMeta, Row } from '../api';
import { isNumericType } from './format';
import { indentJsonText, isJsonText, isJsonType, jsonCellText } from './jsonCell';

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

/** A cell as a delimited field: NULL is an empty field, the empty string a quoted `""`, as the CSV export writes them. */
function delimitedField(value: CellValue | undefined, separator: string): string {
  if (value === null || value === undefined) return '';
  const text = plainCellText(value);
  return text === '' ? '""' : field(text, separator);
}

function delimited(rows: Row[], columns: ColumnMeta[], separator: string, header: boolean): string {
  const lines = rows.map((row) => columns.map((_c, i) => delimitedField(row[i], separator)).join(separator));
  if (header) lines.unshift(columns.map((c) => field(c.name, separator)).join(separator));
  return lines.join('\r\n');
}

/** How the delimited copies write NULL and the empty string, for the menu items that make them. */
export const DELIMITED_NULL_POLICY = 'NULL is written as an empty field, an empty text as ""';

/**
 * Tab-separated values, no header: what a spreadsheet reads from a paste. Each row holds a cell
 * per column of `columns`, in that order (as every form here takes them).
 */
export function toTsv(rows: Row[], columns: ColumnMeta[]): string {
  return delimited(rows, columns, '\t', false);
}

/** CSV with a header row (RFC 4180: CRLF line ends, quoted fields where needed). */
export function toCsv(rows: Row[], columns: ColumnMeta[]): string {
  return delimited(rows, columns, ',', true);
}

/**
 * The member names of a row object, one per column in column order: a repeated name is written
 * "<name> (2)", "<name> (3)" …, skipping any such name another column already has.
 */
export function distinctMemberNames(names: string[]): string[] {
  const taken = new Set(names);
  const used = new Set<string>();
  return names.map((name) => {
    let member = name;
    for (let n = 2; used.has(member); n++) {
      member = `${name} (${n})`;
      if (taken.has(member)) member = name; // another column's own name: try the next number
    }
    used.add(member);
    return member;
  });
}

/** A cell as a JSON value: a json cell as its own text (embedded, digits as the server wrote them). */
function jsonMember(value: CellValue | undefined, dataType: string): string {
  if (value === null || value === undefined) return 'null';
  if (isJsonType(dataType)) {
    const text = jsonCellText(value);
    return isJsonText(text) ? text : JSON.stringify(text); // a value cut short goes as a string
  }
  return jsonText(value);
}

/** How the JSON copies name their members, for the menu items that make them. */
export const JSON_NAMES_POLICY = 'One object a row, members in column order; a repeated column name is numbered: "id (2)"';

/** A JSON array of row objects with members in column order (repeated names numbered, see distinctMemberNames). */
export function toJson(rows: Row[], columns: ColumnMeta[]): string {
  const names = distinctMemberNames(columns.map((c) => c.name)).map((name) => JSON.stringify(name));
  const objects = rows.map(
    (row) => `  {${columns.map((c, i) => `${names[i]}: ${jsonMember(row[i], c.dataType)}`).join(', ')}}`,
  );
  return `[\n${objects.join(',\n')}\n]`;
}

export function quoteIdentifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

function quoteLiteral(text: string): string {
  return `'${text.replaceAll("'", "''")}'`;
}

/** A JSON array (an array cell of the older wire form) as an array literal's text. */
function arrayLiteral(values: CellValue[]): string {
  const items = values.map((item) => {
    if (item === null) return 'NULL';
    if (Array.isArray(item)) return arrayLiteral(item);
    const text = typeof item === 'object' ? jsonText(item) : String(item);
    return `"${text.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;
  });
  return `{${items.join(',')}}`;
}

/** An array type: a table column's formatted type (`text[]`) or a result's typname (`_int4`). */
function isArrayType(dataType: string): boolean {
  return dataType.endsWith('[]') || dataType.startsWith('_');
}

/** The type to cast an array literal to: `_int4` is written `int4[]`. */
function arrayCastType(dataType: string): string {
  return dataType.startsWith('_') ? `${dataType.slice(1)}[]` : dataType;
}

/** A number as PostgreSQL prints numeric, integer and float values (NaN and Infinity are not). */
const NUMBER_TEXT = /^-?\d+(\.\d+)?([eE][-+]?\d+)?$/;

/**
 * The SQL literal of a cell of a column of type `dataType`: json and jsonb as their text cast to
 * the type, arrays as array literals cast to the column's type, bytea as its escaped text cast to
 * bytea, numbers with every digit, text with its quotes doubled, NULL as NULL.
 */
export function sqlLiteral(value: CellValue | undefined, dataType: string): string {
  if (value === null || value === undefined) return 'NULL';
  if (isJsonType(dataType)) return `${quoteLiteral(jsonCellText(value))}::${dataType}`;
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  if (typeof value === 'object') {
    const text = Array.isArray(value) ? arrayLiteral(value) : jsonText(value);
    return isArrayType(dataType) ? `${quoteLiteral(text)}::${arrayCastType(dataType)}` : quoteLiteral(text);
  }
  if (isArrayType(dataType)) return `${quoteLiteral(value)}::${arrayCastType(dataType)}`;
  if (dataType === 'bytea') return `${quoteLiteral(value)}::bytea`;
  if (dataType !== 'money' && isNumericType(dataType) && NUMBER_TEXT.test(value)) return value;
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
  const written = columns.flatMap((column, index) => (readOnlyColumns.includes(column.name) ? [] : [{ column, index }]));
  const target = `${quoteIdentifier(schemaName)}.${quoteIdentifier(tableName)}`;
  const names = written.map(({ column }) => quoteIdentifier(column.name)).join(', ');
  return rows
    .map((row) => {
      const values = written.map(({ column, index }) => sqlLiteral(row[index], column.dataType)).join(', ');
      return `INSERT INTO ${target} (${names}) VALUES (${values});`;
    })
    .join('\n');
}

/**
 * The full text of a value for the cell viewer: JSON laid out a member a line, with every literal
 * as the server wrote it; "(NULL)" for SQL NULL.
 */
export function viewerText(value: CellValue | undefined): string {
  if (value === null || value === undefined) return '(NULL)';
  if (typeof value === 'object') return jsonText(value, 2);
  if (typeof value === 'string' && /^\s*[[{]/.test(value) && isJsonText(value)) return indentJsonText(value);
  return String(value);
}
