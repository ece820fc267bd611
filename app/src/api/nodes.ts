// The explorer's node record and the factories that build it from the core's catalog records.
import { type CategoryType, type TableCategoryType, inDatabase, nodeIds } from './nodeIds';
import type {
  CatalogObject,
  ColumnInfo,
  DdlKind,
  RelationInfo,
  RelationKind,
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
  | 'database'
  | 'materializedView'
  | 'foreignTable'
  | 'sequence'
  | 'constraint'
  | 'trigger'
  | 'type'
  | 'extension'
  /** The DDL of another node's object, shown in a tab of its own (not in the tree). */
  | 'ddl';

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
  // relations: the kind the core gave (a table node may be partitioned or a partition)
  relationKind?: RelationKind;
  partitionBound?: string;
  comment?: string;
  // function kind, and the object a DDL is asked for
  functionKind?: string;
  ddlKind?: DdlKind;
  objectName?: string;
  /** A constraint's or trigger's definition, a type's labels or base, an extension's version. */
  detail?: string;
  objectKind?: string;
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
  materializedViews: 'layers',
  materializedView: 'layers',
  foreignTables: 'globe',
  foreignTable: 'globe',
  sequences: 'list-ordered',
  sequence: 'hash',
  types: 'shapes',
  type: 'shapes',
  extensions: 'puzzle',
  extension: 'puzzle',
  partitions: 'table',
  constraints: 'key',
  constraint: 'key',
  triggers: 'zap',
  trigger: 'zap',
  ddl: 'file-code',
};

export const CATEGORY_LABELS: Readonly<Record<CategoryType, string>> = {
  schemas: 'Schemas',
  tables: 'Tables',
  views: 'Views',
  materializedViews: 'Materialized Views',
  foreignTables: 'Foreign Tables',
  sequences: 'Sequences',
  functions: 'Functions',
  types: 'Types',
  indexes: 'Indexes',
  users: 'Users',
  databases: 'Databases',
  extensions: 'Extensions',
  partitions: 'Partitions',
  constraints: 'Constraints',
  triggers: 'Triggers',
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
  parentId: string = nodeIds.table(serverId, schemaName, tableName),
): TreeNode {
  const pk = column.isPrimaryKey ? ' (PK)' : '';
  return {
    id: nodeIds.column(serverId, schemaName, tableName, column.name),
    type: 'column',
    name: `${column.name}: ${column.dataType}${pk}`,
    parentId,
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
  fn: Pick<DatabaseFunction, 'schemaName' | 'functionName' | 'arguments' | 'returnType' | 'kind'>,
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
      ...(fn.kind === undefined ? {} : { functionKind: fn.kind }),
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

/** The schema category a relation of `kind` is listed under. */
export function relationCategory(kind: RelationKind): CategoryType {
  switch (kind) {
    case 'view':
      return 'views';
    case 'materializedView':
      return 'materializedViews';
    case 'foreignTable':
      return 'foreignTables';
    case 'sequence':
      return 'sequences';
    default:
      return 'tables';
  }
}

/**
 * A relation under its schema's category, or a partition under its table's Partitions (then
 * `parentId` says where). Tables, partitioned or not, are table nodes; the other kinds have
 * node types of their own.
 */
export function createRelationNode(serverId: string, relation: RelationInfo, parentId?: string): TreeNode {
  const type: NodeType =
    relation.kind === 'table' || relation.kind === 'partitionedTable' ? 'table' : relation.kind;
  const metadata: NodeMetadata = {
    serverId,
    schemaName: relation.schemaName,
    tableName: relation.name,
    rowCount: relation.estimatedRowCount,
    sizeBytes: relation.sizeBytes,
    relationKind: relation.kind,
    ...(relation.partitionBound === undefined ? {} : { partitionBound: relation.partitionBound }),
    ...(relation.comment === undefined ? {} : { comment: relation.comment }),
    ...(type === 'sequence' ? { ddlKind: 'sequence' as const, objectName: relation.name } : {}),
  };
  return {
    id:
      type === 'table'
        ? nodeIds.table(serverId, relation.schemaName, relation.name)
        : nodeIds.relation(serverId, type, relation.schemaName, relation.name),
    type,
    name: relation.name,
    parentId: parentId ?? nodeIds.category(serverId, relation.schemaName, relationCategory(relation.kind)),
    hasChildren: type !== 'sequence',
    icon: NODE_ICONS[type],
    metadata,
  };
}

/** A category under a table: its indexes, constraints, triggers or partitions. */
export function createTableCategoryNode(
  serverId: string,
  schemaName: string,
  tableName: string,
  categoryType: TableCategoryType,
  count: number,
  parentId: string,
): TreeNode {
  return {
    id: nodeIds.tableCategory(serverId, schemaName, tableName, categoryType),
    type: 'category',
    name: countLabel(CATEGORY_LABELS[categoryType], count, true),
    parentId,
    hasChildren: count > 0,
    icon: NODE_ICONS[categoryType],
    metadata: { serverId, schemaName, tableName, categoryType, itemCount: count },
  };
}

/** An index under its table's Indexes. */
export function createTableIndexNode(
  serverId: string,
  index: Pick<DatabaseIndex, 'schemaName' | 'tableName' | 'indexName' | 'columns' | 'isUnique' | 'isPrimary'>,
): TreeNode {
  return {
    ...createIndexNode(serverId, index),
    id: nodeIds.tableIndex(serverId, index.schemaName, index.tableName, index.indexName),
    parentId: nodeIds.tableCategory(serverId, index.schemaName, index.tableName, 'indexes'),
  };
}

/** A constraint or trigger under its table's category. */
export function createTablePartNode(serverId: string, part: CatalogObject, type: 'constraint' | 'trigger'): TreeNode {
  const tableName = part.tableName ?? '';
  const id = type === 'constraint'
    ? nodeIds.constraint(serverId, part.schemaName, tableName, part.name)
    : nodeIds.trigger(serverId, part.schemaName, tableName, part.name);
  return {
    id,
    type,
    name: part.name,
    parentId: nodeIds.tableCategory(serverId, part.schemaName, tableName, type === 'constraint' ? 'constraints' : 'triggers'),
    hasChildren: false,
    icon: NODE_ICONS[type],
    metadata: {
      serverId,
      schemaName: part.schemaName,
      tableName,
      ddlKind: type,
      objectName: part.name,
      objectKind: part.kind,
      detail: part.detail,
      ...(part.comment === undefined ? {} : { comment: part.comment }),
    },
  };
}

/** An enum, domain, composite or range type under its schema's Types. */
export function createTypeNode(serverId: string, type: CatalogObject): TreeNode {
  return {
    id: nodeIds.type(serverId, type.schemaName, type.name),
    type: 'type',
    name: type.name,
    parentId: nodeIds.category(serverId, type.schemaName, 'types'),
    hasChildren: false,
    icon: NODE_ICONS.type,
    metadata: {
      serverId,
      schemaName: type.schemaName,
      ddlKind: 'type',
      objectName: type.name,
      objectKind: type.kind,
      detail: type.detail,
      ...(type.comment === undefined ? {} : { comment: type.comment }),
    },
  };
}

/** A database's Extensions category, under the server (default database) or a database node. */
export function createExtensionsCategoryNode(serverId: string, count: number, parentId: string): TreeNode {
  return {
    id: nodeIds.extensions(serverId),
    type: 'category',
    name: countLabel(CATEGORY_LABELS.extensions, count, true),
    parentId,
    hasChildren: count > 0,
    icon: NODE_ICONS.extensions,
    metadata: { serverId, schemaName: '', categoryType: 'extensions', itemCount: count },
  };
}

export function createExtensionNode(serverId: string, extension: CatalogObject): TreeNode {
  return {
    id: nodeIds.extension(serverId, extension.name),
    type: 'extension',
    name: extension.name,
    parentId: nodeIds.extensions(serverId),
    hasChildren: false,
    icon: NODE_ICONS.extension,
    metadata: {
      serverId,
      schemaName: extension.schemaName,
      ddlKind: 'extension',
      objectName: extension.name,
      objectKind: 'extension',
      detail: extension.detail,
      ...(extension.comment === undefined ? {} : { comment: extension.comment }),
    },
  };
}

/** The DDL kind of a node whose object has one; undefined for the others. */
export function ddlKindOf(node: TreeNode): DdlKind | undefined {
  switch (node.type) {
    case 'table':
    case 'foreignTable':
      return 'table';
    case 'view':
    case 'materializedView':
    case 'sequence':
    case 'index':
    case 'constraint':
    case 'trigger':
    case 'type':
    case 'extension':
    case 'function':
      return node.type;
    default:
      return undefined;
  }
}

/** The node of the DDL tab of `node`'s object (undefined when it has none). */
export function createDdlNode(node: TreeNode): TreeNode | undefined {
  const kind = ddlKindOf(node);
  if (kind === undefined) return undefined;
  const m = node.metadata;
  const objectName = m.objectName ?? m.indexName ?? m.functionName ?? m.tableName ?? node.name;
  return {
    id: nodeIds.ddl(m.serverId, node.id),
    type: 'ddl',
    name: `DDL: ${objectName}`,
    parentId: node.id,
    hasChildren: false,
    icon: NODE_ICONS.ddl,
    metadata: { ...m, ddlKind: kind, objectName },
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
