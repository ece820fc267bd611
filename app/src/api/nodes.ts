// The explorer's node record and the factories that build it from the core's catalog records.
import { type CategoryType, inDatabase, nodeIds } from './nodeIds';
import type {
  ColumnInfo,
  DatabaseFunction,
  DatabaseIndex,
  DatabaseInfo,
  DatabaseSchema,
  DatabaseUser,
  TableInfo,
} from './types';

export type NodeType =
  | 'server'
  | 'schema'
  | 'category'
  | 'table'
  | 'view'
  | 'column'
  | 'function'
  | 'index'
  | 'user'
  | 'queryEditor'
  | 'query'
  | 'activity'
  | 'database';

export interface NodeMetadata {
  serverId: string;
  // server
  host?: string;
  port?: number;
  database?: string;
  isConnected?: boolean;
  // a node of a database other than the server's default one: that database (undefined: the default)
  databaseName?: string;
  // database
  encoding?: string;
  isDefault?: boolean;
  /** Why the user cannot connect to the database; the node then has no children. */
  unreachableReason?: string;
  // query editor
  queryCount?: number;
  maxQueries?: number;
  // schema and categories
  schemaName?: string;
  categoryType?: CategoryType;
  itemCount?: number;
  isSystem?: boolean;
  tableCount?: number;
  // table and column
  tableName?: string;
  rowCount?: number;
  sizeBytes?: number;
  columnName?: string;
  dataType?: string;
  isNullable?: boolean;
  isPrimaryKey?: boolean;
  // function
  functionName?: string;
  arguments?: string;
  returnType?: string;
  // index
  indexName?: string;
  columns?: string[];
  isUnique?: boolean;
  isPrimary?: boolean;
  // role
  userName?: string;
  isSuperuser?: boolean;
  canLogin?: boolean;
  memberOf?: string[];
  // saved query
  queryId?: string;
  queryName?: string;
  isDirty?: boolean;
}

export interface TreeNode {
  id: string;
  type: NodeType;
  name: string;
  parentId: string | null;
  hasChildren: boolean;
  icon: string;
  metadata: NodeMetadata;
}

/** Icon name per node type or category type. */
export const NODE_ICONS: Readonly<Record<string, string>> = {
  server: 'database',
  schemas: 'folder-tree',
  schema: 'folder',
  tables: 'table',
  table: 'table',
  views: 'eye',
  view: 'eye',
  functions: 'function-square',
  function: 'function-square',
  indexes: 'list-ordered',
  index: 'list-ordered',
  users: 'users',
  user: 'user',
  column: 'columns',
  queryEditor: 'terminal-square',
  query: 'file-code',
  activity: 'activity',
  databases: 'database',
};

export const CATEGORY_LABELS: Readonly<Record<CategoryType, string>> = {
  schemas: 'Schemas',
  tables: 'Tables',
  views: 'Views',
  functions: 'Functions',
  indexes: 'Indexes',
  users: 'Users',
  databases: 'Databases',
};

/** "Tables (3)", or "Tables (empty)" for an empty category. */
function countLabel(label: string, count: number, emptyMarker: boolean): string {
  return count === 0 && emptyMarker ? `${label} (empty)` : `${label} (${count})`;
}

export interface ServerNodeSource {
  id: string;
  name: string;
  host: string;
  port: number;
  database: string;
}

export function createServerNode(serverId: string, server: ServerNodeSource, isConnected: boolean): TreeNode {
  return {
    id: nodeIds.server(serverId),
    type: 'server',
    name: server.name,
    parentId: null,
    hasChildren: isConnected,
    icon: NODE_ICONS.server,
    metadata: { serverId, host: server.host, port: server.port, database: server.database, isConnected },
  };
}

export function createQueryEditorNode(serverId: string, queryCount: number, maxQueries: number): TreeNode {
  return {
    id: nodeIds.queryEditor(serverId),
    type: 'queryEditor',
    name: `Query Editor (${queryCount}/${maxQueries})`,
    parentId: nodeIds.server(serverId),
    hasChildren: true,
    icon: NODE_ICONS.queryEditor,
    metadata: { serverId, queryCount, maxQueries },
  };
}

/** The server's Schemas category shows "(0)" when empty, never "(empty)". */
export function createSchemasCategoryNode(serverId: string, schemaCount: number): TreeNode {
  return {
    id: nodeIds.schemas(serverId),
    type: 'category',
    name: countLabel(CATEGORY_LABELS.schemas, schemaCount, false),
    parentId: nodeIds.server(serverId),
    hasChildren: schemaCount > 0,
    icon: NODE_ICONS.schemas,
    metadata: { serverId, schemaName: '', categoryType: 'schemas', itemCount: schemaCount },
  };
}

export function createUsersCategoryNode(serverId: string, userCount: number): TreeNode {
  return {
    id: nodeIds.users(serverId),
    type: 'category',
    name: countLabel(CATEGORY_LABELS.users, userCount, true),
    parentId: nodeIds.server(serverId),
    hasChildren: userCount > 0,
    icon: NODE_ICONS.users,
    metadata: { serverId, schemaName: '', categoryType: 'users', itemCount: userCount },
  };
}

export function createSchemaNode(serverId: string, schema: DatabaseSchema): TreeNode {
  return {
    id: nodeIds.schema(serverId, schema.name),
    type: 'schema',
    name: schema.name,
    parentId: nodeIds.schemas(serverId),
    hasChildren: true,
    icon: NODE_ICONS.schema,
    metadata: { serverId, schemaName: schema.name, isSystem: schema.isSystem, tableCount: schema.tableCount },
  };
}

export function createCategoryNode(
  serverId: string,
  schemaName: string,
  categoryType: CategoryType,
  count: number,
): TreeNode {
  return {
    id: nodeIds.category(serverId, schemaName, categoryType),
    type: 'category',
    name: countLabel(CATEGORY_LABELS[categoryType], count, true),
    parentId: nodeIds.schema(serverId, schemaName),
    hasChildren: count > 0,
    icon: NODE_ICONS[categoryType],
    metadata: { serverId, schemaName, categoryType, itemCount: count },
  };
}

export function createTableNode(serverId: string, table: TableInfo): TreeNode {
  return {
    id: nodeIds.table(serverId, table.schemaName, table.tableName),
    type: 'table',
    name: table.tableName,
    parentId: nodeIds.category(serverId, table.schemaName, 'tables'),
    hasChildren: true,
    icon: NODE_ICONS.table,
    metadata: {
      serverId,
      schemaName: table.schemaName,
      tableName: table.tableName,
      rowCount: table.estimatedRowCount,
      sizeBytes: table.sizeBytes,
    },
  };
}

export function createColumnNode(
  serverId: string,
  schemaName: string,
  tableName: string,
  column: Pick<ColumnInfo, 'name' | 'dataType' | 'isNullable' | 'isPrimaryKey'>,
): TreeNode {
  const pk = column.isPrimaryKey ? ' (PK)' : '';
  return {
    id: nodeIds.column(serverId, schemaName, tableName, column.name),
    type: 'column',
    name: `${column.name}: ${column.dataType}${pk}`,
    parentId: nodeIds.table(serverId, schemaName, tableName),
    hasChildren: false,
    icon: NODE_ICONS.column,
    metadata: {
      serverId,
      schemaName,
      tableName,
      columnName: column.name,
      dataType: column.dataType,
      isNullable: column.isNullable,
      isPrimaryKey: column.isPrimaryKey,
    },
  };
}

export function createFunctionNode(
  serverId: string,
  fn: Pick<DatabaseFunction, 'schemaName' | 'functionName' | 'arguments' | 'returnType'>,
): TreeNode {
  return {
    id: nodeIds.function(serverId, fn.schemaName, fn.functionName, fn.arguments),
    type: 'function',
    name: `${fn.functionName}(${fn.arguments})`,
    parentId: nodeIds.category(serverId, fn.schemaName, 'functions'),
    hasChildren: false,
    icon: NODE_ICONS.function,
    metadata: {
      serverId,
      schemaName: fn.schemaName,
      functionName: fn.functionName,
      arguments: fn.arguments,
      returnType: fn.returnType,
    },
  };
}

export function createIndexNode(
  serverId: string,
  index: Pick<DatabaseIndex, 'schemaName' | 'tableName' | 'indexName' | 'columns' | 'isUnique' | 'isPrimary'>,
): TreeNode {
  return {
    id: nodeIds.index(serverId, index.schemaName, index.indexName),
    type: 'index',
    name: index.indexName,
    parentId: nodeIds.category(serverId, index.schemaName, 'indexes'),
    hasChildren: false,
    icon: NODE_ICONS.index,
    metadata: {
      serverId,
      schemaName: index.schemaName,
      tableName: index.tableName,
      indexName: index.indexName,
      columns: index.columns,
      isUnique: index.isUnique,
      isPrimary: index.isPrimary,
    },
  };
}

export function createUserNode(
  serverId: string,
  user: Pick<DatabaseUser, 'name' | 'isSuperuser' | 'canLogin' | 'memberOf'>,
): TreeNode {
  return {
    id: nodeIds.user(serverId, user.name),
    type: 'user',
    name: user.name,
    parentId: nodeIds.users(serverId),
    hasChildren: false,
    icon: NODE_ICONS.user,
    metadata: {
      serverId,
      userName: user.name,
      isSuperuser: user.isSuperuser,
      canLogin: user.canLogin,
      memberOf: user.memberOf,
    },
  };
}

export function createSavedQueryNode(serverId: string, query: { id: string; name: string }, isDirty: boolean): TreeNode {
  return {
    id: nodeIds.savedQuery(serverId, query.id),
    type: 'query',
    name: query.name,
    parentId: nodeIds.queryEditor(serverId),
    hasChildren: false,
    icon: NODE_ICONS.query,
    metadata: { serverId, queryId: query.id, queryName: query.name, isDirty },
  };
}

/** The node behind a server's Activity tab (it is not shown in the tree). */
export function createActivityNode(serverId: string, serverName: string): TreeNode {
  return {
    id: nodeIds.activity(serverId),
    type: 'activity',
    name: `Activity: ${serverName}`,
    parentId: nodeIds.server(serverId),
    hasChildren: false,
    icon: NODE_ICONS.activity,
    metadata: { serverId },
  };
}

/** The server's Databases category; a count of null (not known yet) shows none and can be expanded. */
export function createDatabasesCategoryNode(serverId: string, databaseCount: number | null): TreeNode {
  return {
    id: nodeIds.databases(serverId),
    type: 'category',
    name: databaseCount === null ? CATEGORY_LABELS.databases : countLabel(CATEGORY_LABELS.databases, databaseCount, true),
    parentId: nodeIds.server(serverId),
    hasChildren: databaseCount !== 0,
    icon: NODE_ICONS.databases,
    metadata: { serverId, schemaName: '', categoryType: 'databases', itemCount: databaseCount ?? 0 },
  };
}

/**
 * One database under the server's Databases category. The default database has no children here
 * (its schemas are the server's own Schemas); one the user cannot connect to has none either and
 * shows the reason.
 */
export function createDatabaseNode(serverId: string, database: DatabaseInfo): TreeNode {
  const metadata: NodeMetadata = {
    serverId,
    encoding: database.encoding,
    isDefault: database.isDefault,
    ...(database.sizeBytes === null ? {} : { sizeBytes: database.sizeBytes }),
    ...(database.isDefault ? {} : { databaseName: database.name }),
    ...(database.canConnect ? {} : { unreachableReason: database.reason ?? 'cannot connect' }),
  };
  return {
    id: nodeIds.database(serverId, database.name),
    type: 'database',
    name: database.name,
    parentId: nodeIds.databases(serverId),
    hasChildren: database.canConnect && !database.isDefault,
    icon: NODE_ICONS.server,
    metadata,
  };
}

/** The node as one of `database` (the server's default when undefined): its identifiers and metadata say so. */
export function inDatabaseNode(node: TreeNode, database: string | undefined): TreeNode {
  if (database === undefined) return node;
  return {
    ...node,
    id: inDatabase(node.id, database),
    parentId: node.parentId === null ? null : inDatabase(node.parentId, database),
    metadata: { ...node.metadata, databaseName: database },
  };
}

/** The Schemas category under a database node of another than the default database. */
export function createDatabaseSchemasNode(serverId: string, database: string, schemaCount: number): TreeNode {
  return {
    ...inDatabaseNode(createSchemasCategoryNode(serverId, schemaCount), database),
    parentId: nodeIds.database(serverId, database),
  };
}
