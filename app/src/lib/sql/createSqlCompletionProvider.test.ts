import type * as Monaco from 'monaco-editor';
import { describe, expect, it } from 'vitest';
import { createSqlCompletionProvider } from './createSqlCompletionProvider';
import type { CachedTable, SchemaSnapshot } from './schemaSnapshot';
import { SQL_KEYWORDS } from './sqlKeywords';

// The parts of the Monaco namespace and text model that the provider touches.
const Kind = { Keyword: 17, Class: 5, Field: 3, Function: 1, Text: 18 };
const fakeMonaco = { languages: { CompletionItemKind: Kind } } as unknown as typeof Monaco;

/** A one-line-per-\n model with the cursor at the end of `before`; `after` follows the cursor. */
function complete(snapshot: SchemaSnapshot, before: string, after = '') {
  const text = before + after;
  const lines = before.split('\n');
  const position = { lineNumber: lines.length, column: lines[lines.length - 1].length + 1 };
  const wordStart = /\w*$/.exec(lines[lines.length - 1])!.index + 1;
  const model = {
    getValue: () => text,
    getValueInRange: () => before,
    getWordUntilPosition: () => ({ word: '', startColumn: wordStart, endColumn: position.column }),
  };
  const provider = createSqlCompletionProvider(fakeMonaco, () => snapshot);
  const list = provider.provideCompletionItems(
    model as unknown as Monaco.editor.ITextModel,
    position as Monaco.Position,
    {} as Monaco.languages.CompletionContext,
    {} as Monaco.CancellationToken,
  ) as Monaco.languages.CompletionList;
  return list.suggestions;
}

const table = (schemaName: string, tableName: string): CachedTable => ({ schemaName, tableName, tableType: 'table' });

const snapshot: SchemaSnapshot = {
  schemas: ['public', 'sales'],
  tables: { public: [table('public', 'users')], sales: [table('sales', 'orders')] },
  columns: {
    'public.users': [
      { columnName: 'id', dataType: 'integer', isNullable: false, isPrimaryKey: true },
      { columnName: 'email', dataType: 'text', isNullable: true, isPrimaryKey: false },
    ],
    'sales.orders': [{ columnName: 'total', dataType: 'numeric', isNullable: true, isPrimaryKey: false }],
  },
  functions: [{ schemaName: 'public', functionName: 'touch', argumentTypes: [], returnType: 'trigger', isAggregate: false }],
};

describe('createSqlCompletionProvider', () => {
  it('offers tables after FROM, public ones by bare name, then keywords', () => {
    const suggestions = complete(snapshot, 'SELECT * FROM ');
    expect(suggestions.slice(0, 2)).toMatchObject([
      { label: 'users', insertText: 'users', detail: 'public.users', documentation: 'Table: table', kind: Kind.Class, sortText: '0-0000' },
      { label: 'orders', insertText: 'sales.orders', detail: 'sales.orders', kind: Kind.Class, sortText: '0-0001' },
    ]);
    expect(suggestions[2]).toMatchObject({ label: 'SELECT', kind: Kind.Keyword, detail: 'SQL Keyword', sortText: '2-0002' });
    expect(suggestions).toHaveLength(2 + SQL_KEYWORDS.length);
  });

  it('in GENERIC, puts the 77 keywords first and cuts the tables at 23, with no functions', () => {
    const many: SchemaSnapshot = {
      ...snapshot,
      schemas: ['public'],
      tables: { public: Array.from({ length: 30 }, (_, i) => table('public', `t${i}`)) },
    };
    const suggestions = complete(many, '');
    expect(SQL_KEYWORDS).toHaveLength(77);
    expect(suggestions).toHaveLength(100);
    expect(suggestions.slice(0, 77).map((s) => s.label)).toEqual(SQL_KEYWORDS);
    expect(suggestions.slice(77).map((s) => s.label)).toEqual(Array.from({ length: 23 }, (_, i) => `t${i}`));
    expect(suggestions[99].sortText).toBe('1-0099');
    expect(suggestions.some((s) => s.kind === Kind.Function)).toBe(false);
  });

  it('offers the columns of every named table in SELECT, with NOT NULL and the primary-key note', () => {
    const suggestions = complete(snapshot, 'SELECT id, ', ' FROM users u JOIN sales.orders o ON true');
    expect(suggestions.slice(0, 3)).toEqual([
      expect.objectContaining({ label: 'id', detail: 'integer NOT NULL', documentation: '🔑 Primary Key', kind: Kind.Field }),
      expect.objectContaining({ label: 'email', detail: 'text', documentation: undefined }),
      expect.objectContaining({ label: 'total', insertText: 'total', detail: 'numeric' }),
    ]);
    expect(suggestions[3]).toMatchObject({ label: 'COUNT', detail: '(expression) → bigint', documentation: 'Count of rows', insertText: 'COUNT()', sortText: '1-0003' });
  });

  it('describes functions without arguments and server functions by their schema', () => {
    const suggestions = complete(snapshot, 'SELECT now(');
    expect(suggestions.find((s) => s.label === 'NOW')).toMatchObject({ detail: '() → timestamp', documentation: 'Current timestamp' });
    expect(suggestions.find((s) => s.label === 'UPPER')).toMatchObject({ documentation: 'Scalar function' });
    expect(suggestions.find((s) => s.label === 'BOOL_AND')).toMatchObject({ documentation: 'Aggregate function' });
    expect(suggestions.find((s) => s.label === 'touch')).toMatchObject({ detail: '() → trigger', documentation: 'public.touch', insertText: 'touch()' });
  });

  it('matches table names case-sensitively when looking up columns', () => {
    const suggestions = complete(snapshot, 'SELECT * FROM Users WHERE ');
    expect(suggestions.some((s) => s.kind === Kind.Field)).toBe(false);
    expect(suggestions.filter((s) => s.kind === Kind.Function).length).toBeGreaterThan(0);
  });

  it('replaces the word before the cursor and filters on the lower-case label', () => {
    const [first] = complete(snapshot, 'SELECT *\nFROM us');
    expect(first.range).toEqual({ startLineNumber: 2, startColumn: 6, endLineNumber: 2, endColumn: 8 });
    expect(complete(snapshot, 'SEL')[0].filterText).toBe('select');
  });
});
