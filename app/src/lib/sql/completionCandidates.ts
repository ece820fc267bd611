import { BUILTIN_AGGREGATE_FUNCTIONS, BUILTIN_SCALAR_FUNCTIONS } from './builtinFunctions';
import type { SqlContext } from './detectSqlContext';
import type { TableReference } from './extractTableReferences';
import { columnsKey, type SchemaSnapshot } from './schemaSnapshot';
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

function tableCandidates(snapshot: SchemaSnapshot): Unranked[] {
  return snapshot.schemas.flatMap((schema) =>
    (snapshot.tables[schema] ?? []).map((table) => ({
      label: table.tableName,
      kind: 'table' as const,
      detail: `${table.schemaName}.${table.tableName}`,
      documentation: `Table: ${table.tableType}`,
      insertText: table.schemaName === 'public' ? table.tableName : `${table.schemaName}.${table.tableName}`,
    })),
  );
}

function columnCandidates(snapshot: SchemaSnapshot, references: TableReference[]): Unranked[] {
  return references.flatMap(({ schema, table }) =>
    (snapshot.columns[columnsKey(schema, table)] ?? []).map((column) => ({
      label: column.columnName,
      kind: 'column' as const,
      detail: column.isNullable ? column.dataType : `${column.dataType} NOT NULL`,
      ...(column.isPrimaryKey ? { documentation: '🔑 Primary Key' } : {}),
      insertText: column.columnName,
    })),
  );
}

function keywordCandidates(): Unranked[] {
  return SQL_KEYWORDS.map((keyword) => ({ label: keyword, kind: 'keyword', detail: 'SQL Keyword', insertText: keyword }));
}

const signature = (argumentTypes: string[], returnType: string) => `(${argumentTypes.join(', ')}) → ${returnType}`;

function functionCandidates(snapshot: SchemaSnapshot): Unranked[] {
  const builtins = [...BUILTIN_AGGREGATE_FUNCTIONS, ...BUILTIN_SCALAR_FUNCTIONS].map((fn) => ({
    label: fn.name,
    kind: 'function' as const,
    detail: signature(fn.argumentTypes, fn.returnType),
    documentation: fn.description ?? (fn.isAggregate ? 'Aggregate function' : 'Scalar function'),
    insertText: `${fn.name}()`,
  }));
  const serverFunctions = snapshot.functions.map((fn) => ({
    label: fn.functionName,
    kind: 'function' as const,
    detail: signature(fn.argumentTypes, fn.returnType),
    documentation: `${fn.schemaName}.${fn.functionName}`,
    insertText: `${fn.functionName}()`,
  }));
  return [...builtins, ...serverFunctions];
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

/**
 * The suggestions for a context, in order, cut to the first MAX_SUGGESTIONS before any
 * filtering by what has been typed.
 */
export function buildCandidates(context: SqlContext, snapshot: SchemaSnapshot, references: TableReference[]): Candidate[] {
  const build: Record<ListName, () => Unranked[]> = {
    tables: () => tableCandidates(snapshot),
    columns: () => columnCandidates(snapshot, references),
    keywords: keywordCandidates,
    functions: () => functionCandidates(snapshot),
  };
  const candidates: Candidate[] = [];
  for (const [list, priority] of LISTS_BY_CONTEXT[context]) {
    if (candidates.length >= MAX_SUGGESTIONS) break;
    for (const candidate of build[list]()) candidates.push({ ...candidate, priority });
  }
  return candidates.slice(0, MAX_SUGGESTIONS);
}
