// Fetches a server's catalog for completion, off the typing path: one call brings the whole
// database (schemas, every relation with its columns, the functions), which is then taken in
// a chunk of relations at a time. After the relations (whose completion index is then built a few
// schemas at a time) and after each chunk of columns the part
// taken so far is handed on, and between chunks the page gets the main thread back, so that
// keystrokes echo while a catalog of tens of thousands of relations is taken in.
import { dbCatalogSnapshot } from '../api';
import type { DatabaseFunction, SnapshotRelation } from '../api/types';
import { prepareCompletionIndex } from '../lib/sql/completionCandidates';
import {
  columnsKey,
  splitArgumentTypes,
  type CachedColumn,
  type CachedFunction,
  type CachedTable,
  type SchemaSnapshot,
} from '../lib/sql/schemaSnapshot';

/** How much of a snapshot is there while it loads: the tables whose columns are in. */
export interface SnapshotProgress {
  loadedTables: number;
  totalTables: number;
}

/** Relations whose columns are taken in between two hand-overs. */
export const COLUMN_CHUNK = 500;

export type PartialSnapshotListener = (snapshot: SchemaSnapshot, progress: SnapshotProgress) => void;

/** A macrotask boundary: input events queued meanwhile run before the next chunk. */
export function yieldToInput(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function cachedFunction(fn: DatabaseFunction): CachedFunction {
  return {
    schemaName: fn.schemaName,
    functionName: fn.functionName,
    argumentTypes: splitArgumentTypes(fn.arguments),
    returnType: fn.returnType,
    isAggregate: false,
  };
}

function cachedColumns(relation: SnapshotRelation): CachedColumn[] {
  return relation.columns.map(({ name, dataType, isNullable, isPrimaryKey }) => ({ columnName: name, dataType, isNullable, isPrimaryKey }));
}

function tablesBySchema(schemas: string[], relations: SnapshotRelation[]): Record<string, CachedTable[]> {
  const tables: Record<string, CachedTable[]> = Object.fromEntries(schemas.map((schema) => [schema, []]));
  for (const { schemaName, name, kind } of relations) (tables[schemaName] ??= []).push({ schemaName, tableName: name, tableType: kind });
  return tables;
}

/** A whole snapshot and the fingerprint of the catalog it was taken from. */
export interface FetchedSnapshot {
  snapshot: SchemaSnapshot;
  fingerprint: string;
}

/**
 * The whole catalog of one database of a server (undefined: its default one), or null when it
 * is still the one of `knownFingerprint` (the one held is then current). `onPartial` receives
 * what is taken in so far after the relations and functions and after every chunk of columns
 * (each time a new object: the one handed over before is never changed).
 */
export async function fetchSchemaSnapshot(
  serverId: string,
  onPartial?: PartialSnapshotListener,
  database?: string,
  knownFingerprint?: string,
): Promise<FetchedSnapshot | null> {
  const catalog = await dbCatalogSnapshot(serverId, database, knownFingerprint);
  if (catalog.unchanged) return null;
  const { schemas, relations } = catalog;
  const tables = tablesBySchema(schemas, relations);
  const functions = catalog.functions.map(cachedFunction);

  let columns: Record<string, CachedColumn[]> = {};
  onPartial?.({ schemas, tables, columns, functions }, { loadedTables: 0, totalTables: relations.length });
  // Completion's index of these relations and functions, before the first keystroke needs it;
  // each chunk of columns after keeps the same tables and functions, and so this index.
  await prepareCompletionIndex({ schemas, tables, columns, functions }, yieldToInput);
  for (let start = 0; start < relations.length; start += COLUMN_CHUNK) {
    await yieldToInput();
    const chunk = relations.slice(start, start + COLUMN_CHUNK);
    columns = { ...columns };
    for (const relation of chunk) columns[columnsKey(relation.schemaName, relation.name)] = cachedColumns(relation);
    onPartial?.({ schemas, tables, columns, functions }, { loadedTables: start + chunk.length, totalTables: relations.length });
  }
  return { snapshot: { schemas, tables, columns, functions }, fingerprint: catalog.fingerprint };
}
