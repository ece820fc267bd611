// The factories that build the explorer's nodes from the core's catalog records.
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
} from '../../api';
import { type CategoryType, type TableCategoryType, inDatabase, nodeIds, type RelationNodeKind } from './nodeIds';
import type {
  CategoryMetadata,
  DdlTarget,
  NodeOf,
  NodeSubject,
  RelationMetadata,
  SchemaCategoryType,
  TreeNode,
} from './nodeTypes';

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

/** A category node; its label counts `itemCount` ("(empty)" for none unless `emptyMarker` is off). */
function categoryNode(id: string, parentId: string, metadata: CategoryMetadata, emptyMarker = true): NodeOf<'category'> {
  return {
    id,
    type: 'category',
    name: countLabel(CATEGORY_LABELS[metadata.categoryType], metadata.itemCount, emptyMarker),
    parentId,
    hasChildren: metadata.itemCount > 0,
    icon: NODE_ICONS[metadata.categoryType],
    metadata,
  };
}

export interface ServerNodeSource {
  id: string;
  name: string;
  host: string;
  port: number;
  database: string;
}

export function createServerNode(serverId: string, server: ServerNodeSource, isConnected: boolean): NodeOf<'server'> {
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

export function createQueryEditorNode(serverId: string, queryCount: number, maxQueries: number): NodeOf<'queryEditor'> {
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
export function createSchemasCategoryNode(serverId: string, schemaCount: number): NodeOf<'category'> {
  const metadata: CategoryMetadata = { serverId, scope: 'server', categoryType: 'schemas', itemCount: schemaCount };
  return categoryNode(nodeIds.schemas(serverId), nodeIds.server(serverId), metadata, false);
}

export function createUsersCategoryNode(serverId: string, userCount: number): NodeOf<'category'> {
  const metadata: CategoryMetadata = { serverId, scope: 'server', categoryType: 'users', itemCount: userCount };
  return categoryNode(nodeIds.users(serverId), nodeIds.server(serverId), metadata);
}

export function createSchemaNode(serverId: string, schema: DatabaseSchema): NodeOf<'schema'> {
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
  categoryType: SchemaCategoryType,
  count: number,
): NodeOf<'category'> {
  const metadata: CategoryMetadata = { serverId, scope: 'schema', schemaName, categoryType, itemCount: count };
  return categoryNode(nodeIds.category(serverId, schemaName, categoryType), nodeIds.schema(serverId, schemaName), metadata);
}

function relationMetadata(serverId: string, relation: RelationInfo): RelationMetadata {
  return {
    serverId,
    schemaName: relation.schemaName,
    tableName: relation.name,
    relationKind: relation.kind,
    rowCount: relation.estimatedRowCount,
    ...(relation.partitionBound === undefined ? {} : { partitionBound: relation.partitionBound }),
    ...(relation.comment === undefined ? {} : { comment: relation.comment }),
  };
}

export function createTableNode(serverId: string, table: TableInfo): NodeOf<'table'> {
  const relation: RelationInfo = {
    schemaName: table.schemaName,
    name: table.tableName,
    kind: 'table',
    estimatedRowCount: table.estimatedRowCount,
    partitionCount: 0,
  };
  return {
    id: nodeIds.table(serverId, table.schemaName, table.tableName),
    type: 'table',
    name: table.tableName,
    parentId: nodeIds.category(serverId, table.schemaName, 'tables'),
    hasChildren: true,
    icon: NODE_ICONS.table,
    metadata: { ...relationMetadata(serverId, relation), sizeBytes: table.sizeBytes },
  };
}

export function createColumnNode(
  serverId: string,
  schemaName: string,
  tableName: string,
  column: Pick<ColumnInfo, 'name' | 'dataType' | 'isNullable' | 'isPrimaryKey'>,
  parentId: string = nodeIds.table(serverId, schemaName, tableName),
): NodeOf<'column'> {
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
): NodeOf<'function'> {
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

type IndexSource = Pick<DatabaseIndex, 'schemaName' | 'tableName' | 'indexName' | 'columns' | 'isUnique' | 'isPrimary'>;

export function createIndexNode(serverId: string, index: IndexSource): NodeOf<'index'> {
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
export function relationCategory(kind: RelationKind): SchemaCategoryType {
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

/** The node type of a relation of `kind`: tables, partitioned or not, are table nodes. */
function relationNodeType(kind: RelationKind): 'table' | RelationNodeKind {
  return kind === 'table' || kind === 'partitionedTable' ? 'table' : kind;
}

/**
 * A relation under its schema's category, or a partition under its table's Partitions (then
 * `parentId` says where). Tables, partitioned or not, are table nodes; the other kinds have
 * node types of their own.
 */
export function createRelationNode(
  serverId: string,
  relation: RelationInfo,
  parentId?: string,
): NodeOf<'table' | RelationNodeKind> {
  const type = relationNodeType(relation.kind);
  const frame = {
    name: relation.name,
    parentId: parentId ?? nodeIds.category(serverId, relation.schemaName, relationCategory(relation.kind)),
    icon: NODE_ICONS[type],
  };
  if (type === 'sequence') {
    return {
      ...frame,
      id: nodeIds.relation(serverId, type, relation.schemaName, relation.name),
      type,
      hasChildren: false,
      metadata: {
        serverId,
        schemaName: relation.schemaName,
        objectName: relation.name,
        ...(relation.comment === undefined ? {} : { comment: relation.comment }),
      },
    };
  }
  const id =
    type === 'table'
      ? nodeIds.table(serverId, relation.schemaName, relation.name)
      : nodeIds.relation(serverId, type, relation.schemaName, relation.name);
  return { ...frame, id, type, hasChildren: true, metadata: relationMetadata(serverId, relation) };
}

/** A category under a table: its indexes, constraints, triggers or partitions. */
export function createTableCategoryNode(
  serverId: string,
  schemaName: string,
  tableName: string,
  categoryType: TableCategoryType,
  count: number,
  parentId: string,
): NodeOf<'category'> {
  const metadata: CategoryMetadata = { serverId, scope: 'table', schemaName, tableName, categoryType, itemCount: count };
  return categoryNode(nodeIds.tableCategory(serverId, schemaName, tableName, categoryType), parentId, metadata);
}

/** An index under its table's Indexes. */
export function createTableIndexNode(serverId: string, index: IndexSource): NodeOf<'index'> {
  return {
    ...createIndexNode(serverId, index),
    id: nodeIds.tableIndex(serverId, index.schemaName, index.tableName, index.indexName),
    parentId: nodeIds.tableCategory(serverId, index.schemaName, index.tableName, 'indexes'),
  };
}

/** A constraint or trigger under its table's category. */
export function createTablePartNode(
  serverId: string,
  part: CatalogObject,
  type: 'constraint' | 'trigger',
): NodeOf<'constraint' | 'trigger'> {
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
      objectName: part.name,
      objectKind: part.kind,
      detail: part.detail,
      ...(part.comment === undefined ? {} : { comment: part.comment }),
    },
  };
}

/** An enum, domain, composite or range type under its schema's Types. */
export function createTypeNode(serverId: string, type: CatalogObject): NodeOf<'type'> {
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
      objectName: type.name,
      objectKind: type.kind,
      detail: type.detail,
      ...(type.comment === undefined ? {} : { comment: type.comment }),
    },
  };
}

/** A database's Extensions category, under the server (default database) or a database node. */
export function createExtensionsCategoryNode(serverId: string, count: number, parentId: string): NodeOf<'category'> {
  const metadata: CategoryMetadata = { serverId, scope: 'server', categoryType: 'extensions', itemCount: count };
  return categoryNode(nodeIds.extensions(serverId), parentId, metadata);
}

export function createExtensionNode(serverId: string, extension: CatalogObject): NodeOf<'extension'> {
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
      objectName: extension.name,
      detail: extension.detail,
      ...(extension.comment === undefined ? {} : { comment: extension.comment }),
    },
  };
}

/** The object whose DDL a node (or the tab opened from it) stands for; undefined for nodes without one. */
export function ddlTargetOf(subject: NodeSubject): DdlTarget | undefined {
  const kind = (k: DdlKind, schemaName: string, name: string) => ({ kind: k, schemaName, name });
  switch (subject.type) {
    case 'table':
    case 'foreignTable':
      return kind('table', subject.metadata.schemaName, subject.metadata.tableName);
    case 'view':
    case 'materializedView':
      return kind(subject.type, subject.metadata.schemaName, subject.metadata.tableName);
    case 'sequence':
      return kind('sequence', subject.metadata.schemaName, subject.metadata.objectName);
    case 'index':
      return kind('index', subject.metadata.schemaName, subject.metadata.indexName);
    case 'constraint':
    case 'trigger':
      return { ...kind(subject.type, subject.metadata.schemaName, subject.metadata.objectName), tableName: subject.metadata.tableName };
    case 'type':
    case 'extension':
      return kind(subject.type, subject.metadata.schemaName, subject.metadata.objectName);
    case 'function':
      return {
        ...kind('function', subject.metadata.schemaName, subject.metadata.functionName),
        arguments: subject.metadata.arguments,
      };
    case 'ddl':
      return subject.metadata.target;
    default:
      return undefined;
  }
}

/** The DDL kind of a node whose object has one; undefined for the others. */
export function ddlKindOf(subject: NodeSubject): DdlKind | undefined {
  return ddlTargetOf(subject)?.kind;
}

/** What the tree already knows of a node's object, shown beside the core's properties of it. */
export function knownPropertiesOf(subject: NodeSubject): { name: string; value: string }[] {
  switch (subject.type) {
    case 'constraint':
    case 'trigger':
    case 'type': {
      const m = subject.metadata;
      return [
        ...(m.objectKind !== subject.type ? [{ name: 'Kind', value: m.objectKind }] : []),
        { name: 'Definition', value: m.detail },
        ...(m.comment === undefined ? [] : [{ name: 'Comment', value: m.comment }]),
      ];
    }
    case 'table':
    case 'view':
    case 'materializedView':
    case 'foreignTable':
    case 'sequence':
    case 'extension':
      return subject.metadata.comment === undefined ? [] : [{ name: 'Comment', value: subject.metadata.comment }];
    case 'ddl':
      return subject.metadata.knownProperties;
    default:
      return [];
  }
}

/** The node of the DDL tab of `node`'s object (undefined when it has none). */
export function createDdlNode(node: TreeNode): NodeOf<'ddl'> | undefined {
  const target = ddlTargetOf(node);
  if (target === undefined) return undefined;
  const { serverId, databaseName } = node.metadata;
  return {
    id: nodeIds.ddl(serverId, node.id),
    type: 'ddl',
    name: `DDL: ${target.name}`,
    parentId: node.id,
    hasChildren: false,
    icon: NODE_ICONS.ddl,
    metadata: {
      serverId,
      ...(databaseName === undefined ? {} : { databaseName }),
      target,
      knownProperties: knownPropertiesOf(node),
    },
  };
}

export function createUserNode(
  serverId: string,
  user: Pick<DatabaseUser, 'name' | 'isSuperuser' | 'canLogin' | 'memberOf'>,
): NodeOf<'user'> {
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

export function createSavedQueryNode(serverId: string, query: { id: string; name: string }, isDirty: boolean): NodeOf<'query'> {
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
export function createActivityNode(serverId: string, serverName: string): NodeOf<'activity'> {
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
export function createDatabasesCategoryNode(serverId: string, databaseCount: number | null): NodeOf<'category'> {
  const metadata: CategoryMetadata = { serverId, scope: 'server', categoryType: 'databases', itemCount: databaseCount ?? 0 };
  const node = categoryNode(nodeIds.databases(serverId), nodeIds.server(serverId), metadata);
  return databaseCount === null ? { ...node, name: CATEGORY_LABELS.databases, hasChildren: true } : node;
}

/**
 * One database under the server's Databases category. The default database has no children here
 * (its schemas are the server's own Schemas); one the user cannot connect to has none either and
 * shows the reason.
 */
export function createDatabaseNode(serverId: string, database: DatabaseInfo): NodeOf<'database'> {
  return {
    id: nodeIds.database(serverId, database.name),
    type: 'database',
    name: database.name,
    parentId: nodeIds.databases(serverId),
    hasChildren: database.canConnect && !database.isDefault,
    icon: NODE_ICONS.server,
    metadata: {
      serverId,
      encoding: database.encoding,
      isDefault: database.isDefault,
      ...(database.sizeBytes === null ? {} : { sizeBytes: database.sizeBytes }),
      ...(database.isDefault ? {} : { databaseName: database.name }),
      ...(database.canConnect ? {} : { unreachableReason: database.reason ?? 'cannot connect' }),
    },
  };
}

/** The node as one of `database` (the server's default when undefined): its identifiers and metadata say so. */
export function inDatabaseNode<N extends TreeNode>(node: N, database: string | undefined): N {
  if (database === undefined) return node;
  return {
    ...node,
    id: inDatabase(node.id, database),
    parentId: node.parentId === null ? null : inDatabase(node.parentId, database),
    metadata: { ...node.metadata, databaseName: database },
  };
}

/** The Schemas category under a database node of another than the default database. */
export function createDatabaseSchemasNode(serverId: string, database: string, schemaCount: number): NodeOf<'category'> {
  return {
    ...inDatabaseNode(createSchemasCategoryNode(serverId, schemaCount), database),
    parentId: nodeIds.database(serverId, database),
  };
}
