// The explorer's node record: one variant per node type, each with the facts its object has.
import type { DatabaseIndex, DdlKind, RelationKind } from '../../api';
import type { CategoryType, TableCategoryType } from './nodeIds';

/** What every node knows: its server, and its database when that is not the server's default one. */
export interface NodeScope {
  serverId: string;
  databaseName?: string;
}

export interface ServerMetadata extends NodeScope {
  host: string;
  port: number;
  database: string;
  isConnected: boolean;
}

export interface DatabaseMetadata extends NodeScope {
  encoding: string;
  isDefault: boolean;
  sizeBytes?: number;
  /** Why the user cannot connect to the database; the node then has no children. */
  unreachableReason?: string;
}

export interface QueryEditorMetadata extends NodeScope {
  queryCount: number;
  maxQueries: number;
}

export interface SavedQueryMetadata extends NodeScope {
  queryId: string;
  queryName: string;
  isDirty: boolean;
}

export interface SchemaMetadata extends NodeScope {
  schemaName: string;
  isSystem: boolean;
  tableCount: number;
}

/** The categories directly under a server or a database. */
export type ServerCategoryType = Extract<CategoryType, 'schemas' | 'users' | 'databases' | 'extensions'>;
/** The categories under a schema. */
export type SchemaCategoryType = Exclude<CategoryType, ServerCategoryType | 'partitions' | 'constraints' | 'triggers'>;

interface CategoryCount extends NodeScope {
  itemCount: number;
}

/** A category, told apart by what it stands under: the server (or a database), a schema or a table. */
export type CategoryMetadata =
  | (CategoryCount & { scope: 'server'; categoryType: ServerCategoryType })
  | (CategoryCount & { scope: 'schema'; categoryType: SchemaCategoryType; schemaName: string })
  | (CategoryCount & { scope: 'table'; categoryType: TableCategoryType; schemaName: string; tableName: string });

/** A table, view, materialized view or foreign table: the relation whose rows the grid shows. */
export interface RelationMetadata extends NodeScope {
  schemaName: string;
  tableName: string;
  /** The kind the core gave: a table node may be partitioned or a partition. */
  relationKind: RelationKind;
  rowCount: number;
  /** Known for a table of the tables listing; the listing of every relation kind reads no sizes. */
  sizeBytes?: number;
  partitionBound?: string;
  comment?: string;
}

export interface SequenceMetadata extends NodeScope {
  schemaName: string;
  objectName: string;
  comment?: string;
}

export interface ColumnMetadata extends NodeScope {
  schemaName: string;
  tableName: string;
  columnName: string;
  dataType: string;
  isNullable: boolean;
  isPrimaryKey: boolean;
}

export interface FunctionMetadata extends NodeScope {
  schemaName: string;
  functionName: string;
  arguments: string;
  returnType: string;
  /** function, procedure, aggregate or window, when the core says. */
  functionKind?: string;
}

export type IndexMetadata = NodeScope & Pick<DatabaseIndex, 'schemaName' | 'tableName' | 'indexName' | 'columns' | 'isUnique' | 'isPrimary'>;

/** A constraint or trigger of a table. */
export interface TablePartMetadata extends NodeScope {
  schemaName: string;
  tableName: string;
  objectName: string;
  objectKind: string;
  /** The definition. */
  detail: string;
  comment?: string;
}

/** An enum, domain, composite or range type. */
export interface TypeMetadata extends NodeScope {
  schemaName: string;
  objectName: string;
  objectKind: string;
  /** Labels, base type or fields. */
  detail: string;
  comment?: string;
}

export interface ExtensionMetadata extends NodeScope {
  schemaName: string;
  objectName: string;
  /** The installed version. */
  detail: string;
  comment?: string;
}

export interface UserMetadata extends NodeScope {
  userName: string;
  isSuperuser: boolean;
  canLogin: boolean;
  memberOf: string[];
}

/** The object a DDL is asked for, as db_get_object_ddl names it. */
export interface DdlTarget {
  kind: DdlKind;
  schemaName: string;
  name: string;
  tableName?: string;
  arguments?: string;
}

export interface DdlMetadata extends NodeScope {
  target: DdlTarget;
  /** Facts the tree already knows of the object (its kind, definition, comment). */
  knownProperties: { name: string; value: string }[];
}

export interface NodeMetadataByType {
  server: ServerMetadata;
  database: DatabaseMetadata;
  queryEditor: QueryEditorMetadata;
  query: SavedQueryMetadata;
  activity: NodeScope;
  schema: SchemaMetadata;
  category: CategoryMetadata;
  table: RelationMetadata;
  view: RelationMetadata;
  materializedView: RelationMetadata;
  foreignTable: RelationMetadata;
  sequence: SequenceMetadata;
  column: ColumnMetadata;
  function: FunctionMetadata;
  index: IndexMetadata;
  constraint: TablePartMetadata;
  trigger: TablePartMetadata;
  type: TypeMetadata;
  extension: ExtensionMetadata;
  user: UserMetadata;
  /** The DDL of another node's object, shown in a tab of its own (not in the tree). */
  ddl: DdlMetadata;
}

export type NodeType = keyof NodeMetadataByType;

/** A node's type with its metadata: what a tab keeps of the node it was opened from. */
export type NodeSubject<T extends NodeType = NodeType> = {
  [K in T]: { type: K; metadata: NodeMetadataByType[K] };
}[T];

/** Where a node stands in the tree and how it is shown. The id is opaque: names are read from the metadata. */
export interface NodeFrame {
  id: string;
  name: string;
  parentId: string | null;
  hasChildren: boolean;
  icon: string;
}

/** A node of one of the types `T`. */
export type NodeOf<T extends NodeType> = { [K in T]: NodeFrame & NodeSubject<K> }[T];

export type TreeNode = NodeOf<NodeType>;

/** The metadata of any node. */
export type NodeMetadata = NodeMetadataByType[NodeType];

/** The node's type and metadata, kept together. */
export function subjectOf(node: TreeNode): NodeSubject {
  const { id: _id, name: _name, parentId: _parentId, hasChildren: _hasChildren, icon: _icon, ...subject } = node;
  return subject;
}
