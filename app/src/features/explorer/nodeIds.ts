// Tree-node identifiers: components joined by ":", the server id always second. They are opaque:
// names are inserted as they are and may hold ":", so nothing splits an identifier back into its
// parts; a node's server and names are read from its metadata. Nodes of the server's default
// database have the identifiers they always had; those of another database carry it in their
// first component, "<kind>@<database, URI-encoded>", so no name can move it and no identifier of
// the default database can equal one of another (a kind is a fixed word, never holding "@").

export type CategoryType =
  | 'schemas'
  | 'tables'
  | 'views'
  | 'materializedViews'
  | 'foreignTables'
  | 'sequences'
  | 'functions'
  | 'types'
  | 'indexes'
  | 'users'
  | 'databases'
  | 'extensions'
  // under a table
  | 'partitions'
  | 'constraints'
  | 'triggers';

/** The categories under a table (or a materialized view) rather than a schema. */
export type TableCategoryType = Extract<CategoryType, 'indexes' | 'constraints' | 'triggers' | 'partitions'>;

/** The node types of relations other than tables, each with an identifier kind of its own. */
export type RelationNodeKind = 'view' | 'materializedView' | 'foreignTable' | 'sequence';

export const nodeIds = {
  server: (serverId: string) => `server:${serverId}`,
  queryEditor: (serverId: string) => `queryEditor:${serverId}`,
  schemas: (serverId: string) => `schemas:${serverId}`,
  users: (serverId: string) => `users:${serverId}`,
  schema: (serverId: string, schemaName: string) => `schema:${serverId}:${schemaName}`,
  category: (serverId: string, schemaName: string, categoryType: CategoryType) =>
    `category:${serverId}:${schemaName}:${categoryType}`,
  table: (serverId: string, schemaName: string, tableName: string) => `table:${serverId}:${schemaName}:${tableName}`,
  column: (serverId: string, schemaName: string, tableName: string, columnName: string) =>
    `column:${serverId}:${schemaName}:${tableName}:${columnName}`,
  function: (serverId: string, schemaName: string, functionName: string, args: string) =>
    `function:${serverId}:${schemaName}:${functionName}:${hashArguments(args)}`,
  index: (serverId: string, schemaName: string, indexName: string) => `index:${serverId}:${schemaName}:${indexName}`,
  relation: (serverId: string, kind: RelationNodeKind, schemaName: string, name: string) =>
    `${kind}:${serverId}:${schemaName}:${name}`,
  tableCategory: (serverId: string, schemaName: string, tableName: string, categoryType: TableCategoryType) =>
    `tableCategory:${serverId}:${schemaName}:${tableName}:${categoryType}`,
  tableIndex: (serverId: string, schemaName: string, tableName: string, indexName: string) =>
    `tableIndex:${serverId}:${schemaName}:${tableName}:${indexName}`,
  constraint: (serverId: string, schemaName: string, tableName: string, name: string) =>
    `constraint:${serverId}:${schemaName}:${tableName}:${name}`,
  trigger: (serverId: string, schemaName: string, tableName: string, name: string) =>
    `trigger:${serverId}:${schemaName}:${tableName}:${name}`,
  type: (serverId: string, schemaName: string, name: string) => `type:${serverId}:${schemaName}:${name}`,
  extensions: (serverId: string) => `extensions:${serverId}`,
  extension: (serverId: string, name: string) => `extension:${serverId}:${name}`,
  /** The DDL tab of the object whose node has `objectId`. */
  ddl: (serverId: string, objectId: string) => `ddl:${serverId}:${objectId}`,
  user: (serverId: string, userName: string) => `user:${serverId}:${userName}`,
  savedQuery: (serverId: string, queryId: string) => `query:${serverId}:${queryId}`,
  activity: (serverId: string) => `activity:${serverId}`,
  databases: (serverId: string) => `databases:${serverId}`,
  database: (serverId: string, database: string) => `database:${serverId}:${encodeURIComponent(database)}`,
};

/** The identifier `id` (built above) of a node in `database`; unchanged for the default database (undefined). */
export function inDatabase(id: string, database: string | undefined): string {
  if (database === undefined) return id;
  const colon = id.indexOf(':');
  const kind = colon < 0 ? id : id.slice(0, colon);
  return `${kind}@${encodeURIComponent(database)}${colon < 0 ? '' : id.slice(colon)}`;
}

/**
 * Java-style string hash of the argument text (h = h * 31 + code unit, wrapping at 32 bits),
 * written as the absolute value in base 36. Distinguishes overloads of one function name.
 */
export function hashArguments(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) {
    h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  }
  // Math.abs on a double: -2147483648 becomes 2147483648, not itself.
  return Math.abs(h).toString(36);
}
