export type SqlContext =
  | 'AFTER_FROM'
  | 'AFTER_JOIN'
  | 'AFTER_INTO'
  | 'AFTER_UPDATE'
  | 'AFTER_ORDER_BY'
  | 'AFTER_WHERE'
  | 'IN_SELECT'
  | 'IN_FUNCTION'
  | 'GENERIC';

// Rules on the text before the cursor, first match wins. None requires a word boundary
// before the keyword, so "createdfrom " counts as FROM.
const TRAILING_RULES: readonly [RegExp, SqlContext][] = [
  [/FROM\s+\w*$/i, 'AFTER_FROM'],
  [/JOIN\s+\w*$/i, 'AFTER_JOIN'],
  [/INTO\s+\w*$/i, 'AFTER_INTO'],
  [/UPDATE\s+\w*$/i, 'AFTER_UPDATE'],
  [/ORDER\s+BY\s+\w*$/i, 'AFTER_ORDER_BY'],
  [/WHERE\s+[\w.]*$/i, 'AFTER_WHERE'],
];

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n += 1;
  return n;
}

/**
 * Guesses what the user is typing from the text between the document start and the cursor
 * (all lines and statements, not only the current one).
 */
export function detectSqlContext(textBeforeCursor: string): SqlContext {
  for (const [pattern, context] of TRAILING_RULES) {
    if (pattern.test(textBeforeCursor)) return context;
  }
  const trimmed = textBeforeCursor.trim();
  if (/SELECT\s/i.test(trimmed) && !/\sFROM\s/i.test(trimmed)) return 'IN_SELECT';
  if (count(textBeforeCursor, '(') > count(textBeforeCursor, ')')) return 'IN_FUNCTION';
  return 'GENERIC';
}
