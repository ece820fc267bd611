// The EXPLAIN statement for a text of the editor, and whether running it for real must be undone.

export type ExplainMode = 'explain' | 'explain-analyze';

const PLAN_OPTIONS = 'FORMAT JSON, VERBOSE, COSTS, SETTINGS';
const ANALYZE_OPTIONS = 'ANALYZE, BUFFERS, TIMING';
const READING_STARTS = new Set(['SELECT', 'VALUES', 'TABLE', 'WITH']);
const WRITING_WORDS = new Set(['INSERT', 'UPDATE', 'DELETE', 'MERGE', 'INTO', 'COPY', 'TRUNCATE']);

/**
 * The upper-cased words of a statement outside comments, string and dollar-quoted constants
 * and quoted identifiers.
 */
export function statementWords(sql: string): string[] {
  const words: string[] = [];
  let i = 0;
  while (i < sql.length) {
    const rest = sql.slice(i, i + 2);
    if (rest === '--') {
      const end = sql.indexOf('\n', i);
      i = end < 0 ? sql.length : end + 1;
    } else if (rest === '/*') {
      i = skipBlockComment(sql, i);
    } else if (sql[i] === "'" || sql[i] === '"') {
      i = skipQuoted(sql, i, sql[i]);
    } else if (sql[i] === '$') {
      i = skipDollarQuoted(sql, i);
    } else if ((sql[i] === 'E' || sql[i] === 'e') && sql[i + 1] === "'") {
      i = skipQuoted(sql, i + 1, "'", true);
    } else if (/[A-Za-z_]/.test(sql[i])) {
      const match = /^[A-Za-z_][A-Za-z0-9_$]*/.exec(sql.slice(i))!;
      words.push(match[0].toUpperCase());
      i += match[0].length;
    } else {
      i += 1;
    }
  }
  return words;
}

function skipBlockComment(sql: string, start: number): number {
  let depth = 0;
  let i = start;
  while (i < sql.length) {
    if (sql.startsWith('/*', i)) {
      depth += 1;
      i += 2;
    } else if (sql.startsWith('*/', i)) {
      depth -= 1;
      i += 2;
      if (depth === 0) return i;
    } else {
      i += 1;
    }
  }
  return sql.length;
}

/** A doubled quote inside is part of the constant, and so is a backslashed one in an E'' string. */
function skipQuoted(sql: string, start: number, quote: string, backslashEscapes = false): number {
  let i = start + 1;
  while (i < sql.length) {
    if (backslashEscapes && sql[i] === '\\') {
      i += 2;
    } else if (sql[i] === quote) {
      if (sql[i + 1] === quote) i += 2;
      else return i + 1;
    } else {
      i += 1;
    }
  }
  return sql.length;
}

function skipDollarQuoted(sql: string, start: number): number {
  const tag = /^\$([A-Za-z_][A-Za-z0-9_]*)?\$/.exec(sql.slice(start));
  if (!tag) return start + 1; // a parameter such as $1
  const end = sql.indexOf(tag[0], start + tag[0].length);
  return end < 0 ? sql.length : end + tag[0].length;
}

/**
 * A plain query that only reads: it starts with SELECT, VALUES, TABLE or WITH and names no
 * writing command (INSERT, UPDATE, DELETE, MERGE, SELECT INTO, ...) anywhere. Everything else,
 * and anything unsure (SELECT ... FOR UPDATE), counts as changing data.
 */
export function isPlainQuery(sql: string): boolean {
  const words = statementWords(sql);
  if (words.length === 0 || !READING_STARTS.has(words[0])) return false;
  return !words.some((word) => WRITING_WORDS.has(word));
}

export interface ExplainRun {
  sql: string;
  /** Run inside a transaction that is rolled back (Explain Analyze of a statement that changes data). */
  rollBack: boolean;
}

export function explainRun(statement: string, mode: ExplainMode): ExplainRun {
  if (mode === 'explain') return { sql: `EXPLAIN (${PLAN_OPTIONS}) ${statement}`, rollBack: false };
  return { sql: `EXPLAIN (${ANALYZE_OPTIONS}, ${PLAN_OPTIONS}) ${statement}`, rollBack: !isPlainQuery(statement) };
}
