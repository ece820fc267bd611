import {
  dbCountSchemaObjects,
  dbListConstraints,
  dbListExtensions,
  dbListPartitions,
  dbListRelations,
  dbListTriggers,
  dbListTypes,
  type RelationInfo,
  dbGetTableColumns,
  dbListDatabases,
  dbListFunctions,
  dbListIndexes,
  dbListSchemas,
  dbListUsers,
} from '../../api';
import {
  createCategoryNode,
  createColumnNode,
  createExtensionNode,
  createExtensionsCategoryNode,
  createRelationNode,
  createTableCategoryNode,
  createTableIndexNode,
  createTablePartNode,
  createTypeNode,
  nodeIds,
  relationCategory,
  type CategoryType,
  createDatabaseNode,
  createDatabaseSchemasNode,
  createDatabasesCategoryNode,
  createFunctionNode,
  createIndexNode,
  createQueryEditorNode,
  createSavedQueryNode,
  createSchemaNode,
  createSchemasCategoryNode,
  createUserNode,
  createUsersCategoryNode,
  inDatabaseNode,
  type CategoryMetadata,
  type SchemaCategoryType,
  type NodeOf,
  type TreeNode,
} from '../../features/explorer';
import type { SavedQuery } from '../../stores/useSavedQueryStore';

/** What the loader needs besides the core: the server's saved queries and their maximum. */
export interface SavedQueriesSource {
  queries: (serverId: string) => SavedQuery[];
  maxQueries: number;
}

/**
 * Fetches the children of one node from the core, one call after the other, and builds their nodes.
 * A node type without children resolves to an empty list. Rejections are passed on. The children of
 * a node of another than the server's default database are asked of that database and are its nodes.
 */
export async function fetchChildren(node: TreeNode, saved: SavedQueriesSource): Promise<TreeNode[]> {
  const { serverId, databaseName: database } = node.metadata;
  const scoped = (nodes: TreeNode[]) => nodes.map((child) => inDatabaseNode(child, database));
  switch (node.type) {
    case 'server':
      return fetchServerChildren(serverId, saved);
    case 'database': {
      if (database === undefined) return [];
      const { schemas } = await dbListSchemas(serverId, database);
      const { objects: extensions } = await dbListExtensions(serverId, database);
      return [
        createDatabaseSchemasNode(serverId, database, schemas.filter((schema) => !schema.isSystem).length),
        inDatabaseNode(createExtensionsCategoryNode(serverId, extensions.length, node.id), database),
      ].map((child) => ({ ...child, parentId: node.id }));
    }
    case 'schema':
      return scoped(await fetchSchemaCategories(serverId, node.metadata.schemaName, database));
    case 'category': {
      const category = node.metadata;
      if (category.scope === 'table') return fetchTableCategoryItems(node.id, category, database);
      const schemaName = category.scope === 'schema' ? category.schemaName : '';
      return scoped(await fetchCategoryItems(category.categoryType, serverId, schemaName, database));
    }
    case 'table':
    case 'view':
    case 'materializedView':
    case 'foreignTable':
      return fetchRelationChildren(node, database);
    case 'queryEditor':
      return savedQueryNodes(serverId, saved.queries(serverId), null);
    default:
      return [];
  }
}

async function fetchServerChildren(serverId: string, saved: SavedQueriesSource): Promise<TreeNode[]> {
  const { schemas } = await dbListSchemas(serverId);
  const { users } = await dbListUsers(serverId);
  const { objects: extensions } = await dbListExtensions(serverId);
  // The rest of the tree does not wait on the list of databases: when it fails, the category
  // still shows and its expansion asks again (and shows the reason).
  const databaseCount = await dbListDatabases(serverId).then(
    ({ databases }) => databases.length,
    () => null,
  );
  return [
    createQueryEditorNode(serverId, saved.queries(serverId).length, saved.maxQueries),
    createSchemasCategoryNode(serverId, schemas.filter((schema) => !schema.isSystem).length),
    createDatabasesCategoryNode(serverId, databaseCount),
    createExtensionsCategoryNode(serverId, extensions.length, nodeIds.server(serverId)),
    createUsersCategoryNode(serverId, users.length),
  ];
}

/** A schema's categories in the order the tree shows them. */
const SCHEMA_CATEGORIES = ['tables', 'views', 'materializedViews', 'foreignTables', 'sequences', 'functions', 'types', 'indexes'] as const satisfies readonly SchemaCategoryType[];

/**
 * The columns of a table, view or foreign table, then the categories of its parts: a table's
 * indexes, constraints and triggers (and partitions when it is partitioned), a materialized
 * view's indexes. The node stands where it is (`node.id`), in the tree of its database.
 */
async function fetchRelationChildren(
  node: NodeOf<'table' | 'view' | 'materializedView' | 'foreignTable'>,
  database?: string,
): Promise<TreeNode[]> {
  const { serverId, schemaName, tableName } = node.metadata;
  const ownId = node.id;
  const { columns } = await dbGetTableColumns(serverId, schemaName, tableName, database);
  const children = columns.map((column) => createColumnNode(serverId, schemaName, tableName, column, ownId));
  const categories: TreeNode[] = [];
  if (node.type === 'table' || node.type === 'materializedView') {
    const { indexes } = await dbListIndexes(serverId, schemaName, tableName, database);
    categories.push(createTableCategoryNode(serverId, schemaName, tableName, 'indexes', indexes.length, ownId));
  }
  if (node.type === 'table') {
    const { objects: constraints } = await dbListConstraints(serverId, schemaName, tableName, database);
    const { objects: triggers } = await dbListTriggers(serverId, schemaName, tableName, database);
    categories.push(
      createTableCategoryNode(serverId, schemaName, tableName, 'constraints', constraints.length, ownId),
      createTableCategoryNode(serverId, schemaName, tableName, 'triggers', triggers.length, ownId),
    );
    if (node.metadata.relationKind === 'partitionedTable') {
      const { relations } = await dbListPartitions(serverId, schemaName, tableName, database);
      categories.push(createTableCategoryNode(serverId, schemaName, tableName, 'partitions', relations.length, ownId));
    }
  }
  // The columns' and categories' parent is this node as it is identified in its database.
  return [...children.map((child) => inDatabaseNode(child, database)), ...categories.map((child) => inDatabaseNode(child, database))].map(
    (child) => ({ ...child, parentId: ownId }),
  );
}

/** The items of a category under a table; parents are the category node as it stands. */
async function fetchTableCategoryItems(
  categoryId: string,
  category: Extract<CategoryMetadata, { scope: 'table' }>,
  database?: string,
): Promise<TreeNode[]> {
  const { serverId, schemaName, tableName } = category;
  let items: TreeNode[];
  switch (category.categoryType) {
    case 'indexes': {
      const { indexes } = await dbListIndexes(serverId, schemaName, tableName, database);
      items = indexes.map((index) => createTableIndexNode(serverId, index));
      break;
    }
    case 'constraints': {
      const { objects } = await dbListConstraints(serverId, schemaName, tableName, database);
      items = objects.map((part) => createTablePartNode(serverId, part, 'constraint'));
      break;
    }
    case 'triggers': {
      const { objects } = await dbListTriggers(serverId, schemaName, tableName, database);
      items = objects.map((part) => createTablePartNode(serverId, part, 'trigger'));
      break;
    }
    case 'partitions': {
      const { relations } = await dbListPartitions(serverId, schemaName, tableName, database);
      items = relations.map((relation) => createRelationNode(serverId, relation, categoryId));
      break;
    }
    default:
      items = [];
  }
  return items.map((item) => ({ ...inDatabaseNode(item, database), parentId: categoryId }));
}

async function fetchSchemaCategories(serverId: string, schemaName: string, database?: string): Promise<TreeNode[]> {
  const counts = await dbCountSchemaObjects(serverId, schemaName, database);
  return SCHEMA_CATEGORIES.map((category) => createCategoryNode(serverId, schemaName, category, counts[category]));
}

function relationsOf(relations: RelationInfo[], category: CategoryType, schemaName: string): RelationInfo[] {
  return relations.filter((relation) => relation.schemaName === schemaName && relationCategory(relation.kind) === category);
}

/**
 * The relations of a schema's relation category whose name holds `text`, narrowed by the core
 * (for lists too long to narrow in the page); nodes of the category's database, under it.
 */
export async function fetchNarrowedRelations(category: NodeOf<'category'>, text: string): Promise<TreeNode[]> {
  const m = category.metadata;
  if (m.scope !== 'schema') return [];
  const { relations } = await dbListRelations(m.serverId, m.schemaName, m.databaseName, text);
  return relationsOf(relations, m.categoryType, m.schemaName).map((relation) => ({
    ...inDatabaseNode(createRelationNode(m.serverId, relation), m.databaseName),
    parentId: category.id,
  }));
}

async function fetchCategoryItems(
  categoryType: CategoryType,
  serverId: string,
  schemaName: string,
  database?: string,
): Promise<TreeNode[]> {
  switch (categoryType) {
    case 'schemas': {
      const { schemas } = await dbListSchemas(serverId, database);
      return schemas.filter((schema) => !schema.isSystem).map((schema) => createSchemaNode(serverId, schema));
    }
    case 'tables':
    case 'views':
    case 'materializedViews':
    case 'foreignTables':
    case 'sequences': {
      const { relations } = await dbListRelations(serverId, schemaName, database);
      return relationsOf(relations, categoryType, schemaName).map((relation) =>
        createRelationNode(serverId, relation),
      );
    }
    case 'types': {
      const { objects } = await dbListTypes(serverId, schemaName, database);
      return objects.map((type) => createTypeNode(serverId, type));
    }
    case 'extensions': {
      const { objects } = await dbListExtensions(serverId, database);
      return objects.map((extension) => createExtensionNode(serverId, extension));
    }
    case 'functions': {
      const { functions } = await dbListFunctions(serverId, schemaName, database);
      return functions.map((fn) => createFunctionNode(serverId, fn));
    }
    case 'indexes': {
      const { indexes } = await dbListIndexes(serverId, schemaName, undefined, database);
      return indexes.map((index) => createIndexNode(serverId, index));
    }
    case 'users': {
      const { users } = await dbListUsers(serverId);
      return users.map((user) => createUserNode(serverId, user));
    }
    case 'databases': {
      const { databases } = await dbListDatabases(serverId);
      return databases.map((database) => createDatabaseNode(serverId, database));
    }
    default:
      return [];
  }
}

/** The query nodes under a server's query editor; only the query with `dirtyId` is flagged dirty. */
export function savedQueryNodes(serverId: string, queries: SavedQuery[], dirtyId: string | null): TreeNode[] {
  return queries.map((query) => createSavedQueryNode(serverId, query, query.id === dirtyId));
}
