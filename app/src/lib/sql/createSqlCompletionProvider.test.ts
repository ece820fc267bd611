import type * as Monaco from 'monaco-editor';
import { describe, expect, it } from 'vitest';
import { createSqlCompletionProvider, type CompletionProgress } from './createSqlCompletionProvider';
import type { CachedTable, SchemaSnapshot } from './schemaSnapshot';
import { SQL_KEYWORDS } from './sqlKeywords';

// The parts of the Monaco namespace and text model that the provider touches.
const Kind = { Keyword: 17, Class: 5, Field: 3, Function: 1, Text: 18 };
const fakeMonaco = { languages: { CompletionItemKind: Kind } } as unknown as typeof Monaco;

/** A one-line-per-\n model with the cursor at the end of `before`; `after` follows the cursor. */
function completeList(snapshot: SchemaSnapshot, before: string, after = '', progress: CompletionProgress | null = null) {
  const text = before + after;
  const lines = before.split('\n');
  const position = { lineNumber: lines.length, column: lines[lines.length - 1].length + 1 };
  const word = /\w*$/.exec(lines[lines.length - 1])!;
  const model = {
    getValue: () => text,
    getValueInRange: () => before,
    getWordUntilPosition: () => ({ word: word[0], startColumn: word.index + 1, endColumn: position.column }),
  };
  const provider = createSqlCompletionProvider(fakeMonaco, () => snapshot, () => progress);
  const list = provider.provideCompletionItems(
    model as unknown as Monaco.editor.ITextModel,
    position as Monaco.Position,
    {} as Monaco.languages.CompletionContext,
    {} as Monaco.CancellationToken,
  ) as Monaco.languages.CompletionList;
  return list;
}

function complete(snapshot: SchemaSnapshot, before: string, after = '') {
  return completeList(snapshot, before, after).suggestions;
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
      { label: 'users', insertText: 'users', detail: 'public.users', documentation: 'Table', kind: Kind.Class, sortText: '0-0000' },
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

  it('completes views and materialized views like tables, their columns too', () => {
    const withViews: SchemaSnapshot = {
      ...snapshot,
      tables: {
        ...snapshot.tables,
        public: [...snapshot.tables.public, { schemaName: 'public', tableName: 'active_users', tableType: 'view' }],
        sales: [...snapshot.tables.sales, { schemaName: 'sales', tableName: 'totals', tableType: 'materializedView' }],
      },
      columns: {
        ...snapshot.columns,
        'public.active_users': [{ columnName: 'last_seen', dataType: 'timestamp with time zone', isNullable: true, isPrimaryKey: false }],
        'sales.totals': [{ columnName: 'sum', dataType: 'numeric', isNullable: true, isPrimaryKey: false }],
      },
    };
    expect(complete(withViews, 'SELECT * FROM ').slice(0, 4)).toMatchObject([
      { label: 'users', documentation: 'Table' },
      { label: 'active_users', insertText: 'active_users', documentation: 'View', kind: Kind.Class },
      { label: 'orders' },
      { label: 'totals', insertText: 'sales.totals', documentation: 'Materialized view', kind: Kind.Class },
    ]);
    expect(complete(withViews, 'SELECT 1, ', ' FROM active_users a JOIN sales.totals t ON true').slice(0, 2)).toEqual([
      expect.objectContaining({ label: 'last_seen', detail: 'timestamp with time zone', kind: Kind.Field }),
      expect.objectContaining({ label: 'sum', detail: 'numeric', kind: Kind.Field }),
    ]);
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

// A catalog like a multi-tenant application's: 2,000 tables in one schema, a few in another.
const tenantNames = Array.from({ length: 2000 }, (_, i) => `t_${i}`);
const tenants: SchemaSnapshot = {
  schemas: ['public', 'app', 'tenants', 'My Schema'],
  tables: {
    public: [table('public', 'users')],
    app: [table('app', 'accounts'), table('app', 'invoices'), table('app', 'Order Items')],
    tenants: tenantNames.map((name) => table('tenants', name)),
    'My Schema': [table('My Schema', 'notes')],
  },
  columns: {
    'app.accounts': [{ columnName: 'owner', dataType: 'uuid', isNullable: false, isPrimaryKey: false }],
    'public.users': [{ columnName: 'id', dataType: 'integer', isNullable: false, isPrimaryKey: true }],
  },
  functions: [{ schemaName: 'app', functionName: 'balance', argumentTypes: [], returnType: 'numeric', isAggregate: false }],
};

describe('completion of qualified names', () => {
  it.each<[string, string, string[], string[]]>([
    ['the schema after FROM', 'SELECT * FROM app.', ['accounts', 'invoices', 'Order Items', 'balance'], ['accounts', 'invoices', '"Order Items"', 'balance()']],
    ['the schema, folded to lower case', 'SELECT * FROM App.inv', ['invoices'], ['invoices']],
    ['a quoted schema name', 'SELECT * FROM "My Schema".', ['notes'], ['notes']],
    ['a schema of 2,000 tables, filtered by the typed word', 'SELECT * FROM tenants.t_19', tenantNames.filter((name) => name.includes('t_19')).slice(0, 100), []],
    ['an alias of the statement: only its table\'s columns', 'SELECT a. FROM app.accounts a JOIN users u ON true', ['owner'], ['owner']],
  ])('%s', (_, before, labels, inserts) => {
    const cursor = before.indexOf('. FROM') === -1 ? before.length : before.indexOf('. FROM') + 1;
    const suggestions = complete(tenants, before.slice(0, cursor), before.slice(cursor));
    expect(suggestions.map((s) => s.label)).toEqual(labels);
    if (inserts.length) expect(suggestions.map((s) => s.insertText)).toEqual(inserts);
  });

  it('offers every match of a big schema, not only the first hundred tables: the list is cut after matching', () => {
    const list = completeList(tenants, 'SELECT * FROM t_1999');
    expect(list.suggestions.map((s) => s.label)).toEqual(['t_1999']);
    expect(list.suggestions[0]).toMatchObject({ insertText: 'tenants.t_1999', detail: 'tenants.t_1999' });
    expect(list.incomplete).toBe(false);
  });

  it('marks a cut list incomplete, so that Monaco asks again as the user types', () => {
    const list = completeList(tenants, 'SELECT * FROM tenants.');
    expect(list.suggestions).toHaveLength(100);
    expect(list.incomplete).toBe(true);
  });

  it('falls back to the context when the name before the full stop is neither a schema nor a table of the statement', () => {
    expect(complete(tenants, 'SELECT * FROM nowhere.')[0]).toMatchObject({ label: 'SELECT', kind: Kind.Keyword });
  });
});

describe('completion while the snapshot loads', () => {
  it.each<[CompletionProgress, string]>([
    [{ loadedTables: 0, totalTables: 0 }, 'Schema still loading: tables and columns to come'],
    [{ loadedTables: 250, totalTables: 2003 }, 'Schema partly loaded: columns of 250 of 2,003 tables so far'],
  ])('offers what is loaded and says that it is partial (%j)', (progress, note) => {
    const list = completeList(tenants, 'SELECT * FROM app.acc', '', progress);
    expect(list.suggestions.map((s) => s.label)).toEqual(['accounts', note]);
    // The note keeps the typed word when chosen, and sorts last.
    expect(list.suggestions[1]).toMatchObject({ insertText: 'acc', filterText: 'acc', sortText: '9', kind: Kind.Text });
    expect(list.incomplete).toBe(true);
  });
});
