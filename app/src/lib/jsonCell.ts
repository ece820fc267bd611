// json and jsonb cells arrive as the text the server printed: its digits, key order and
// duplicate keys. The grid shows, copies and edits that text as it is; nothing here parses it
// into numbers.
import type { CellValue } from '../api';
import { stringifyExact } from './exactJson';

/** Whether a column's type (a query result's typname or a table column's formatted type) is json or jsonb. */
export function isJsonType(dataType: string): boolean {
  return dataType === 'json' || dataType === 'jsonb';
}

/** The JSON text of a json cell that is not SQL NULL ("null" for a JSON null). */
export function jsonCellText(value: Exclude<CellValue, null>): string {
  return typeof value === 'string' ? value : stringifyExact(value);
}

/** Whether a text is one whole JSON document (a value cut short by the core is not). */
export function isJsonText(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

const SPACE = /\s/;

/** The end of the JSON string literal that starts at `start` (the index after its closing quote). */
function stringEnd(text: string, start: number): number {
  let at = start + 1;
  while (at < text.length && text[at] !== '"') at += text[at] === '\\' ? 2 : 1;
  return at + 1;
}

/** The index of the next character that is not white space. */
function skipSpace(text: string, at: number): number {
  while (at < text.length && SPACE.test(text[at])) at++;
  return at;
}

/**
 * Valid JSON text laid out one member or element a line, `indent` spaces a level. Every literal
 * (numbers with all their digits, strings, duplicate keys) is copied as written.
 */
export function indentJsonText(text: string, indent = 2): string {
  let out = '';
  let depth = 0;
  const lineBreak = () => `\n${' '.repeat(indent * depth)}`;
  for (let at = 0; at < text.length; ) {
    const c = text[at];
    if (c === '"') {
      const end = stringEnd(text, at);
      out += text.slice(at, end);
      at = end;
    } else if (SPACE.test(c)) {
      at++;
    } else if (c === '{' || c === '[') {
      const next = skipSpace(text, at + 1);
      if (text[next] === (c === '{' ? '}' : ']')) {
        out += c + text[next];
        at = next + 1;
      } else {
        depth++;
        out += c + lineBreak();
        at++;
      }
    } else if (c === '}' || c === ']') {
      depth--;
      out += lineBreak() + c;
      at++;
    } else if (c === ',') {
      out += `,${lineBreak()}`;
      at++;
    } else if (c === ':') {
      out += ': ';
      at++;
    } else {
      out += c;
      at++;
    }
  }
  return out;
}
