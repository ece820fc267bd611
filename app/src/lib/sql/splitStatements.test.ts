import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { splitStatements, statementAt } from './splitStatements';

interface SplitCase {
  name: string;
  text: string;
  standardStrings?: boolean;
  statements: string[];
}

// The same table the core's splitter is tested with: the two must agree on every case.
const table = JSON.parse(readFileSync(resolve(__dirname, '../../../../tests/data/statement_split_cases.json'), 'utf8')) as {
  cases: SplitCase[];
};

describe('splitStatements', () => {
  it.each(table.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const spans = splitStatements(c.text, c.standardStrings ?? true);
    expect(spans.map((span) => c.text.slice(span.start, span.end))).toEqual(c.statements);
  });
});

describe('statementAt', () => {
  const text = 'SELECT 1;\nSELECT 2 ;  \n\n-- note\nSELECT 3';
  const at = (marker: string, shift = 0) => {
    const span = statementAt(text, text.indexOf(marker) + shift);
    return span && text.slice(span.start, span.end);
  };

  it('picks the statement around the cursor, its edges included', () => {
    expect(at('SELECT 2', 3)).toBe('SELECT 2');
    expect(at('SELECT 2')).toBe('SELECT 2');
    expect(at('SELECT 3', 8)).toBe('SELECT 3');
  });

  it('between statements, picks the one that ended before the cursor', () => {
    expect(at(';', 1)).toBe('SELECT 1');
    expect(at(';  ', 3)).toBe('SELECT 2');
    expect(at('-- note')).toBe('SELECT 2');
  });

  it('before the first statement picks the first; no statement gives null', () => {
    expect(statementAt('  -- x\nSELECT 1', 0)).toMatchObject({ start: 7 });
    expect(statementAt('-- only a comment', 3)).toBeNull();
  });
});
