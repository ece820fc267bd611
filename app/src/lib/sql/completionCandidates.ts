import { BUILTIN_AGGREGATE_FUNCTIONS, BUILTIN_SCALAR_FUNCTIONS } from './builtinFunctions';
import type { SqlContext } from './detectSqlContext';
import type { TableReference } from './extractTableReferences';
import { identifierText } from './identifierText';
import { foldedName, type QualifiedWord } from './qualifierAtCursor';
import { columnsKey, TABLE_KIND_LABEL, type CachedFunction, type CachedTable, type SchemaSnapshot } from './schemaSnapshot';
import { SQL_KEYWORDS } from './sqlKeywords';

export type CandidateKind = 'keyword' | 'table' | 'column' | 'function';

export interface Candidate {
  label: string;
  kind: CandidateKind;
  detail: string;
  documentation?: string;
  insertText: string;
  /** Lower sorts first; assigned per context. */
  priority: number;
}

type Unranked = Omit<Candidate, 'priority'>;

export const MAX_SUGGESTIONS = 100;

export interface CompletionInput {
  context: SqlContext;
  snapshot: SchemaSnapshot;
  references: TableReference[];
  /** The word typed so far at the cursor ('' right after a blank or a full stop). */
  word?: string;
  /** The name before a full stop right at the cursor, if any. */
  qualified?: QualifiedWord | null;
}

export interface CandidateList {
  candidates: Candidate[];
  /** False when candidates matching the word were left out to stay within MAX_SUGGESTIONS. */
  complete: boolean;
}

// The lists built from a snapshot are kept for as long as the snapshot holds the same objects,
// so a keystroke costs a filter over them, not a rebuild.
const tablesBySnapshot = new WeakMap<Record<string, CachedTable[]>, Unranked[]>();
const schemaTablesByList = new WeakMap<CachedTable[], Unranked[]>();
const functionsBySnapshot = new WeakMap<CachedFunction[], Unranked[]>();

function tableCandidate(table: CachedTable, insertText: string): Unranked {
  return {
    label: table.tableName,
    kind: 'table',
    detail: `${table.schemaName}.${table.tableName}`,
    documentation: TABLE_KIND_LABEL[table.tableType],
    insertText,
  };
}

function tableCandidates(snapshot: SchemaSnapshot): Unranked[] {
  let list = tablesBySnapshot.get(snapshot.tables);
  if (!list) {
    list = snapshot.schemas.flatMap((schema) =>
      (snapshot.tables[schema] ?? []).map((table) =>
        tableCandidate(
          table,
          table.schemaName === 'public' ? identifierText(table.tableName) : `${identifierText(table.schemaName)}.${identifierText(table.tableName)}`,
        ),
      ),
    );
    tablesBySnapshot.set(snapshot.tables, list);
  }
  return list;
}

/** The relations of one schema, inserted by bare name (the schema is typed already). */
function schemaTableCandidates(tables: CachedTable[]): Unranked[] {
  let list = schemaTablesByList.get(tables);
  if (!list) {
    list = tables.map((table) => tableCandidate(table, identifierText(table.tableName)));
    schemaTablesByList.set(tables, list);
  }
  return list;
}

function columnCandidates(snapshot: SchemaSnapshot, references: TableReference[]): Unranked[] {
  return references.flatMap(({ schema, table }) =>
    (snapshot.columns[columnsKey(schema, table)] ?? []).map((column) => ({
      label: column.columnName,
      kind: 'column' as const,
      detail: column.isNullable ? column.dataType : `${column.dataType} NOT NULL`,
      ...(column.isPrimaryKey ? { documentation: '🔑 Primary Key' } : {}),
      insertText: identifierText(column.columnName),
    })),
  );
}

const KEYWORDS: Unranked[] = SQL_KEYWORDS.map((keyword) => ({ label: keyword, kind: 'keyword', detail: 'SQL Keyword', insertText: keyword }));

const signature = (argumentTypes: string[], returnType: string) => `(${argumentTypes.join(', ')}) → ${returnType}`;

const BUILTINS: Unranked[] = [...BUILTIN_AGGREGATE_FUNCTIONS, ...BUILTIN_SCALAR_FUNCTIONS].map((fn) => ({
  label: fn.name,
  kind: 'function' as const,
  detail: signature(fn.argumentTypes, fn.returnType),
  documentation: fn.description ?? (fn.isAggregate ? 'Aggregate function' : 'Scalar function'),
  insertText: `${fn.name}()`,
}));

function serverFunctionCandidate(fn: CachedFunction): Unranked {
  return {
    label: fn.functionName,
    kind: 'function',
    detail: signature(fn.argumentTypes, fn.returnType),
    documentation: `${fn.schemaName}.${fn.functionName}`,
    insertText: `${fn.functionName}()`,
  };
}

function functionCandidates(snapshot: SchemaSnapshot): Unranked[] {
  let list = functionsBySnapshot.get(snapshot.functions);
  if (!list) {
    list = [...BUILTINS, ...snapshot.functions.map(serverFunctionCandidate)];
    functionsBySnapshot.set(snapshot.functions, list);
  }
  return list;
}

type ListName = 'tables' | 'columns' | 'keywords' | 'functions';

const LISTS_BY_CONTEXT: Record<SqlContext, readonly [ListName, number][]> = {
  AFTER_FROM: [['tables', 0], ['keywords', 2]],
  AFTER_JOIN: [['tables', 0], ['keywords', 2]],
  AFTER_INTO: [['tables', 0], ['keywords', 2]],
  AFTER_UPDATE: [['tables', 0], ['keywords', 2]],
  IN_SELECT: [['columns', 0], ['functions', 1], ['keywords', 2]],
  AFTER_WHERE: [['columns', 0], ['functions', 1], ['keywords', 2]],
  AFTER_ORDER_BY: [['columns', 0], ['functions', 1], ['keywords', 2]],
  IN_FUNCTION: [['columns', 0], ['functions', 1]],
  GENERIC: [['keywords', 0], ['tables', 1], ['functions', 2]],
};

type RankedList = readonly [() => Unranked[], number];

function contextLists({ context, snapshot, references }: CompletionInput): RankedList[] {
  const build: Record<ListName, () => Unranked[]> = {
    tables: () => tableCandidates(snapshot),
    columns: () => columnCandidates(snapshot, references),
    keywords: () => KEYWORDS,
    functions: () => functionCandidates(snapshot),
  };
  return LISTS_BY_CONTEXT[context].map(([list, priority]) => [build[list], priority] as const);
}

/**
 * After "name." the name decides: a schema offers its relations and functions, a table or alias
 * that the statement names offers that table's columns. Null when the name is neither.
 */
function qualifiedLists({ snapshot, references, qualified }: CompletionInput): RankedList[] | null {
  if (!qualified) return null;
  const name = foldedName(qualified);
  const lists: RankedList[] = [];
  const schema = snapshot.schemas.find((candidate) => candidate === name);
  if (schema !== undefined) {
    lists.push([() => schemaTableCandidates(snapshot.tables[schema] ?? []), 0]);
    lists.push([() => snapshot.functions.filter((fn) => fn.schemaName === schema).map(serverFunctionCandidate), 1]);
  }
  const reference = references.find((candidate) => candidate.key === name.toLowerCase());
  if (reference && snapshot.columns[columnsKey(reference.schema, reference.table)]) lists.push([() => columnCandidates(snapshot, [reference]), 0]);
  return lists.length > 0 ? lists : null;
}

/**
 * The suggestions at the cursor, in order: those whose label holds the typed word (any case),
 * cut to the first MAX_SUGGESTIONS. The lists come from the qualifier before the cursor when it
 * names a schema or a table of the statement, else from the context.
 */
export function buildCandidates(input: CompletionInput): CandidateList {
  const needle = (input.word ?? '').toLowerCase();
  const lists = qualifiedLists(input) ?? contextLists(input);
  const candidates: Candidate[] = [];
  for (const [build, priority] of lists) {
    for (const candidate of build()) {
      if (needle !== '' && !candidate.label.toLowerCase().includes(needle)) continue;
      if (candidates.length === MAX_SUGGESTIONS) return { candidates, complete: false };
      candidates.push({ ...candidate, priority });
    }
  }
  return { candidates, complete: true };
}
