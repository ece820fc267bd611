// Fetches a server's catalog for completion, off the typing path: the schemas, every schema's
// tables and the functions first (a few calls), then the columns a chunk of tables at a time.
// After each step the part fetched so far is handed on, and between chunks the page gets the
// main thread back, so that keystrokes echo while a catalog of thousands of tables loads.
import { dbGetTableColumns, dbListFunctions, dbListSchemas, dbListTables } from '../api';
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

/** Tables whose columns are fetched between two hand-overs. */
export const COLUMN_CHUNK = 25;

export type PartialSnapshotListener = (snapshot: SchemaSnapshot, progress: SnapshotProgress) => void;

/** A macrotask boundary: input events queued meanwhile run before the next chunk. */
export function yieldToInput(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

async function fetchColumns(
  schemaName: string,
  tableName: string,
  serverId: string,
  database?: string,
): Promise<CachedColumn[]> {
  const response = await dbGetTableColumns(serverId, schemaName, tableName, database);
  return response.columns.map(({ name, dataType, isNullable, isPrimaryKey }) => ({ columnName: name, dataType, isNullable, isPrimaryKey }));
}

async function fetchFunctions(serverId: string, database?: string): Promise<CachedFunction[]> {
  const { functions } = await dbListFunctions(serverId, undefined, database);
  return functions.map((fn) => ({
    schemaName: fn.schemaName,
    functionName: fn.functionName,
    argumentTypes: splitArgumentTypes(fn.arguments),
    returnType: fn.returnType,
    isAggregate: false,
  }));
}

/**
 * The whole catalog of one database of a server (undefined: its default one). `onPartial`
 * receives what is fetched so far after the tables and functions and after every chunk of
 * columns (each time a new object: the one handed over before is never changed).
 */
export async function fetchSchemaSnapshot(
  serverId: string,
  onPartial?: PartialSnapshotListener,
  database?: string,
): Promise<SchemaSnapshot> {
  const { schemas: schemaRecords } = await dbListSchemas(serverId, database);
  const schemas = schemaRecords.map((schema) => schema.name);

  const tables: Record<string, CachedTable[]> = {};
  for (const schema of schemas) {
    const response = await dbListTables(serverId, schema, database);
    tables[schema] = response.tables.map(({ schemaName, tableName }) => ({ schemaName, tableName, tableType: 'table' }));
  }
  const functions = await fetchFunctions(serverId, database);

  const all = schemas.flatMap((schema) => tables[schema]);
  let columns: Record<string, CachedColumn[]> = {};
  onPartial?.({ schemas, tables, columns, functions }, { loadedTables: 0, totalTables: all.length });
  for (let start = 0; start < all.length; start += COLUMN_CHUNK) {
    await yieldToInput();
    const chunk = all.slice(start, start + COLUMN_CHUNK);
    const fetched: Record<string, CachedColumn[]> = {};
    for (const { schemaName, tableName } of chunk) fetched[columnsKey(schemaName, tableName)] = await fetchColumns(schemaName, tableName, serverId, database);
    columns = { ...columns, ...fetched };
    onPartial?.({ schemas, tables, columns, functions }, { loadedTables: start + chunk.length, totalTables: all.length });
  }
  return { schemas, tables, columns, functions };
}
