/** One server's catalog as the completion provider sees it. */

/** Every relation a query reads from completes as a table does. */
export type TableKind = 'table' | 'partitionedTable' | 'view' | 'materializedView' | 'foreignTable';

export const TABLE_KIND_LABEL: Record<TableKind, string> = {
  table: 'Table',
  partitionedTable: 'Partitioned table',
  view: 'View',
  materializedView: 'Materialized view',
  foreignTable: 'Foreign table',
};

export interface CachedTable {
  schemaName: string;
  tableName: string;
  tableType: TableKind;
}

export interface CachedColumn {
  columnName: string;
  dataType: string;
  isNullable: boolean;
  isPrimaryKey: boolean;
}

export interface CachedFunction {
  schemaName: string;
  functionName: string;
  argumentTypes: string[];
  returnType: string;
  isAggregate: false;
}

export interface SchemaSnapshot {
  schemas: string[];
  /** Schema name to its tables. */
  tables: Record<string, CachedTable[]>;
  /** "schema.table" to the table's columns. */
  columns: Record<string, CachedColumn[]>;
  functions: CachedFunction[];
}

/** The prefix of the local-storage items an earlier version kept snapshots in. */
export const LEGACY_SCHEMA_CACHE_PREFIX = 'sql-autocomplete:schema:';

export interface ConnectionKeyParts {
  host: string;
  port: number;
  database: string;
  username: string;
}

/** user@host:port:database; servers with the same four values share one snapshot. */
export function buildConnectionKey({ host, port, database, username }: ConnectionKeyParts): string {
  return `${username}@${host}:${port}:${database}`;
}

export function columnsKey(schemaName: string, tableName: string): string {
  return `${schemaName}.${tableName}`;
}

/** Splits a function's argument text ("a integer, b text") into its declarations. */
export function splitArgumentTypes(argumentText: string): string[] {
  return argumentText.split(',').map((piece) => piece.trim()).filter((piece) => piece !== '');
}
