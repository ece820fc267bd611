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

/**
 * Candidates with their labels in lower case beside them, folded once when the list is built:
 * a keystroke's filter is a pass of `includes` over a plain array of strings.
 */
interface IndexedList {
  candidates: Unranked[];
  folded: string[];
}

/**
 * What a keystroke filters, built once per snapshot: the relations of every schema in order, each
 * schema's own, and the functions (built-in and the server's), each with its folded label, so a
 * keystroke is one pass of `includes` over ready strings and never builds a candidate.
 */
export interface CompletionIndex {
  tables: IndexedList;
  tablesBySchema: Map<string, IndexedList>;
  functions: IndexedList;
  functionsBySchema: Map<string, IndexedList>;
}

type TablesIndex = Pick<CompletionIndex, 'tables' | 'tablesBySchema'>;
type FunctionsIndex = Pick<CompletionIndex, 'functions' | 'functionsBySchema'>;

// Keyed by the snapshot's own lists: a snapshot that loads its columns chunk by chunk keeps its
// tables and functions, so their index lives as long as they do and is built once.
const tablesIndexes = new WeakMap<Record<string, CachedTable[]>, TablesIndex>();
const functionsIndexes = new WeakMap<CachedFunction[], FunctionsIndex>();

const emptyList = (): IndexedList => ({ candidates: [], folded: [] });

function pushIndexed(list: IndexedList, candidate: Unranked) {
  list.candidates.push(candidate);
  list.folded.push(candidate.label.toLowerCase());
}

function indexedList(candidates: Unranked[]): IndexedList {
  return { candidates, folded: candidates.map((candidate) => candidate.label.toLowerCase()) };
}

function tableCandidate(table: CachedTable, insertText: string): Unranked {
  return {
    label: table.tableName,
    kind: 'table',
    detail: `${table.schemaName}.${table.tableName}`,
    documentation: TABLE_KIND_LABEL[table.tableType],
    insertText,
  };
}

/** Public relations insert by bare name, the others with their schema. */
function tableInsertText(table: CachedTable): string {
  return table.schemaName === 'public' ? identifierText(table.tableName) : `${identifierText(table.schemaName)}.${identifierText(table.tableName)}`;
}

/** The relations of one schema into `index`: in every schema's list, and by bare name in its own (the schema is typed already). */
function indexSchemaTables(index: TablesIndex, schema: string, tables: CachedTable[]) {
  const own = emptyList();
  for (const table of tables) {
    pushIndexed(index.tables, tableCandidate(table, tableInsertText(table)));
    pushIndexed(own, tableCandidate(table, identifierText(table.tableName)));
  }
  index.tablesBySchema.set(schema, own);
}

function tablesIndex(snapshot: SchemaSnapshot): TablesIndex {
  let index = tablesIndexes.get(snapshot.tables);
  if (!index) {
    index = { tables: emptyList(), tablesBySchema: new Map() };
    for (const schema of snapshot.schemas) indexSchemaTables(index, schema, snapshot.tables[schema] ?? []);
    tablesIndexes.set(snapshot.tables, index);
  }
  return index;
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

const KEYWORDS = indexedList(SQL_KEYWORDS.map((keyword) => ({ label: keyword, kind: 'keyword', detail: 'SQL Keyword', insertText: keyword })));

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

function functionsIndex(snapshot: SchemaSnapshot): FunctionsIndex {
  let index = functionsIndexes.get(snapshot.functions);
  if (!index) {
    const functions = indexedList([...BUILTINS]);
    const functionsBySchema = new Map<string, IndexedList>();
    for (const fn of snapshot.functions) {
      const candidate = serverFunctionCandidate(fn);
      pushIndexed(functions, candidate);
      let own = functionsBySchema.get(fn.schemaName);
      if (!own) functionsBySchema.set(fn.schemaName, (own = emptyList()));
      pushIndexed(own, candidate);
    }
    index = { functions, functionsBySchema };
    functionsIndexes.set(snapshot.functions, index);
  }
  return index;
}

/** The index a keystroke over `snapshot` reads, built now unless built before. */
export function completionIndex(snapshot: SchemaSnapshot): CompletionIndex {
  return { ...tablesIndex(snapshot), ...functionsIndex(snapshot) };
}

/** Schemas whose relations are indexed between two hand-overs of the main thread. */
const INDEX_CHUNK_TABLES = 2000;

/**
 * Builds `snapshot`'s index ahead of the first keystroke, a few schemas at a time with
 * `yieldToInput` between them, so that no keystroke pays for a catalog of tens of thousands of
 * relations. A keystroke that comes first builds the index itself; this then keeps that one.
 */
export async function prepareCompletionIndex(snapshot: SchemaSnapshot, yieldToInput: () => Promise<void>): Promise<void> {
  if (tablesIndexes.has(snapshot.tables)) return;
  const index: TablesIndex = { tables: emptyList(), tablesBySchema: new Map() };
  let sinceYield = 0;
  for (const schema of snapshot.schemas) {
    const tables = snapshot.tables[schema] ?? [];
    if (sinceYield > 0 && sinceYield + tables.length > INDEX_CHUNK_TABLES) {
      await yieldToInput();
      if (tablesIndexes.has(snapshot.tables)) return;
      sinceYield = 0;
    }
    indexSchemaTables(index, schema, tables);
    sinceYield += tables.length;
  }
  tablesIndexes.set(snapshot.tables, index);
  functionsIndex(snapshot);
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

type RankedList = readonly [() => IndexedList, number];

function contextLists({ context, snapshot, references }: CompletionInput): RankedList[] {
  const build: Record<ListName, () => IndexedList> = {
    tables: () => tablesIndex(snapshot).tables,
    columns: () => indexedList(columnCandidates(snapshot, references)),
    keywords: () => KEYWORDS,
    functions: () => functionsIndex(snapshot).functions,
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
    lists.push([() => tablesIndex(snapshot).tablesBySchema.get(schema) ?? emptyList(), 0]);
    lists.push([() => functionsIndex(snapshot).functionsBySchema.get(schema) ?? emptyList(), 1]);
  }
  const reference = references.find((candidate) => candidate.key === name.toLowerCase());
  if (reference && snapshot.columns[columnsKey(reference.schema, reference.table)]) lists.push([() => indexedList(columnCandidates(snapshot, [reference])), 0]);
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
    const { candidates: list, folded } = build();
    for (let i = 0; i < list.length; i += 1) {
      if (needle !== '' && !folded[i].includes(needle)) continue;
      if (candidates.length === MAX_SUGGESTIONS) return { candidates, complete: false };
      candidates.push({ ...list[i], priority });
    }
  }
  return { candidates, complete: true };
}
