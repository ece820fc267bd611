// Splits a SQL text into its statements by PostgreSQL's lexical rules, as the core does
// (src/executor/statement_split.cpp): a semicolon ends a statement unless it stands inside a
// string ('…' with '' doubled; E'…' and, with standard_conforming_strings off, '…' too, with
// backslash escapes), a quoted name, a dollar-quoted body ($$…$$, $tag$…$tag$), a comment (-- to
// the line's end, nested /* … */), parentheses, or the BEGIN ATOMIC … END body of CREATE
// FUNCTION/PROCEDURE. Both splitters are checked against tests/data/statement_split_cases.json.
// Offsets are UTF-16 indexes of the text, as the editor counts.

/** One statement: from its first token to the end of its last (the semicolon left out). */
export interface StatementSpan {
  start: number;
  end: number;
  /** Where the search for the following statement starts: after the semicolon, or the text's end. */
  next: number;
}

const isBlank = (c: string) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f' || c === '\v';
const isLetter = (c: string) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
const isDigit = (c: string) => c >= '0' && c <= '9';
const isHigh = (c: string) => c !== '' && c.charCodeAt(0) >= 0x80;
const startsWord = (c: string) => isLetter(c) || c === '_' || isHigh(c);
const continuesWord = (c: string) => startsWord(c) || isDigit(c) || c === '$';
const continuesTag = (c: string) => startsWord(c) || isDigit(c);
const isRoutine = (word: string | undefined) => word === 'function' || word === 'procedure';

/** CREATE [OR REPLACE] FUNCTION|PROCEDURE, from the statement's first four words. */
function createsRoutine(words: string[]): boolean {
  if (words[0] !== 'create') return false;
  if (isRoutine(words[1])) return true;
  return words[1] === 'or' && words[2] === 'replace' && isRoutine(words[3]);
}

class Scanner {
  constructor(
    private readonly text: string,
    private readonly standardStrings: boolean,
  ) {}

  private at(pos: number): string {
    return pos < this.text.length ? this.text[pos] : '';
  }

  statementFrom(from: number): StatementSpan | null {
    const { text } = this;
    let pos = from;
    let start: number | null = null;
    let end = from;
    let parens = 0;
    let atomicDepth = 0;
    const words: string[] = [];
    while (pos < text.length) {
      const c = text[pos];
      if (isBlank(c)) {
        pos += 1;
        continue;
      }
      if (c === '-' && this.at(pos + 1) === '-') {
        pos = this.lineEnd(pos);
        continue;
      }
      if (c === '/' && this.at(pos + 1) === '*') {
        pos = this.commentEnd(pos);
        continue;
      }
      if (c === ';' && parens === 0 && atomicDepth === 0) {
        if (start !== null) return { start, end, next: pos + 1 };
        pos += 1; // an empty statement
        continue;
      }
      const token = pos;
      if (c === "'") {
        pos = this.quotedEnd(pos, "'", !this.standardStrings);
      } else if (c === '"') {
        pos = this.quotedEnd(pos, '"', false);
      } else if (c === '$') {
        pos = this.dollarEnd(pos);
      } else if (startsWord(c)) {
        pos = this.wordEnd(pos);
        const word = text.slice(token, pos);
        if ((word === 'e' || word === 'E') && this.at(pos) === "'") {
          pos = this.quotedEnd(pos, "'", true); // E'…': backslash escapes
        } else {
          const lower = word.replace(/[A-Z]+/g, (upper) => upper.toLowerCase());
          if (words.length < 4) words.push(lower);
          if (parens === 0 && createsRoutine(words)) atomicDepth = trackAtomic(lower, atomicDepth);
        }
      } else if (isDigit(c)) {
        pos = this.numberEnd(pos);
      } else {
        if (c === '(') parens += 1;
        if (c === ')' && parens > 0) parens -= 1;
        pos += 1;
      }
      if (start === null) start = token;
      end = pos;
    }
    return start === null ? null : { start, end, next: text.length };
  }

  private lineEnd(pos: number): number {
    const found = this.text.indexOf('\n', pos);
    return found < 0 ? this.text.length : found;
  }

  private commentEnd(from: number): number {
    let pos = from;
    let depth = 0;
    while (pos < this.text.length) {
      if (this.text[pos] === '/' && this.at(pos + 1) === '*') {
        depth += 1;
        pos += 2;
      } else if (this.text[pos] === '*' && this.at(pos + 1) === '/') {
        pos += 2;
        depth -= 1;
        if (depth === 0) return pos;
      } else {
        pos += 1;
      }
    }
    return this.text.length;
  }

  private quotedEnd(from: number, quote: string, backslashEscapes: boolean): number {
    let pos = from + 1;
    while (pos < this.text.length) {
      const c = this.text[pos];
      if (backslashEscapes && c === '\\') {
        pos += 2;
      } else if (c === quote) {
        if (this.at(pos + 1) !== quote) return pos + 1;
        pos += 2;
      } else {
        pos += 1;
      }
    }
    return this.text.length;
  }

  private dollarEnd(pos: number): number {
    let tagEnd = pos + 1;
    if (startsWord(this.at(tagEnd))) {
      while (continuesTag(this.at(tagEnd))) tagEnd += 1;
    }
    if (this.at(tagEnd) !== '$') {
      let digits = pos + 1;
      while (isDigit(this.at(digits))) digits += 1;
      return digits;
    }
    const tag = this.text.slice(pos, tagEnd + 1);
    const close = this.text.indexOf(tag, tagEnd + 1);
    return close < 0 ? this.text.length : close + tag.length;
  }

  private wordEnd(from: number): number {
    let pos = from;
    while (pos < this.text.length && continuesWord(this.text[pos])) pos += 1;
    return pos;
  }

  private numberEnd(from: number): number {
    let pos = from;
    while (pos < this.text.length) {
      const c = this.text[pos];
      if (!(isDigit(c) || isLetter(c) || c === '_' || c === '.')) break;
      pos += 1;
    }
    return pos;
  }
}

/** BEGIN opens the body, END closes it; CASE … END inside it is counted too. */
function trackAtomic(word: string, depth: number): number {
  if (word === 'begin') return depth + 1;
  if (word === 'case') return depth > 0 ? depth + 1 : depth;
  if (word === 'end') return depth > 0 ? depth - 1 : depth;
  return depth;
}

/** Every statement of `text`, in order. */
export function splitStatements(text: string, standardStrings = true): StatementSpan[] {
  const scanner = new Scanner(text, standardStrings);
  const spans: StatementSpan[] = [];
  let from = 0;
  for (;;) {
    const span = scanner.statementFrom(from);
    if (!span) return spans;
    spans.push(span);
    from = span.next;
  }
}

/**
 * The statement the cursor (a UTF-16 offset) is in, its first and last characters' edges
 * included; between statements, the last one that ended before the cursor (the cursor just after
 * "SELECT 1;" runs it), before the first one, the first. Null when the text has no statement.
 */
export function statementAt(text: string, cursor: number, standardStrings = true): StatementSpan | null {
  const spans = splitStatements(text, standardStrings);
  let before: StatementSpan | null = null;
  for (const span of spans) {
    if (span.start <= cursor && cursor <= span.end) return span;
    if (span.end <= cursor) before = span;
  }
  return before ?? spans[0] ?? null;
}
