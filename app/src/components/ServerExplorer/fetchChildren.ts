import {
  createCategoryNode,
  createColumnNode,
  createDatabaseNode,
  createDatabaseSchemasNode,
  createDatabasesCategoryNode,
  createFunctionNode,
  createIndexNode,
  createQueryEditorNode,
  createSavedQueryNode,
  createSchemaNode,
  createSchemasCategoryNode,
  createTableNode,
  createUserNode,
  createUsersCategoryNode,
  inDatabaseNode,
  dbGetTableColumns,
  dbListDatabases,
  dbListFunctions,
  dbListIndexes,
  dbListSchemas,
  dbListTables,
  dbListUsers,
  serverIdOfNode,
  type TreeNode,
} from '../../api';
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
  const serverId = serverIdOfNode(node);
  const schemaName = node.metadata.schemaName ?? '';
  const database = node.metadata.databaseName;
  const scoped = (nodes: TreeNode[]) => nodes.map((child) => inDatabaseNode(child, database));
  switch (node.type) {
    case 'server':
      return fetchServerChildren(serverId, saved);
    case 'database': {
      if (database === undefined) return [];
      const { schemas } = await dbListSchemas(serverId, database);
      return [createDatabaseSchemasNode(serverId, database, schemas.filter((schema) => !schema.isSystem).length)];
    }
    case 'schema':
      return scoped(await fetchSchemaCategories(serverId, schemaName, database));
    case 'category':
      return scoped(await fetchCategoryItems(node, serverId, schemaName, database));
    case 'table': {
      const tableName = node.metadata.tableName ?? '';
      const { columns } = await dbGetTableColumns(serverId, schemaName, tableName, database);
      return scoped(columns.map((column) => createColumnNode(serverId, schemaName, tableName, column)));
    }
    case 'queryEditor':
      return savedQueryNodes(serverId, saved.queries(serverId), null);
    default:
      return [];
  }
}

async function fetchServerChildren(serverId: string, saved: SavedQueriesSource): Promise<TreeNode[]> {
  const { schemas } = await dbListSchemas(serverId);
  const { users } = await dbListUsers(serverId);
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
    createUsersCategoryNode(serverId, users.length),
  ];
}

async function fetchSchemaCategories(serverId: string, schemaName: string, database?: string): Promise<TreeNode[]> {
  const { tables } = await dbListTables(serverId, schemaName, database);
  const { functions } = await dbListFunctions(serverId, schemaName, database);
  const { indexes } = await dbListIndexes(serverId, schemaName, undefined, database);
  return [
    createCategoryNode(serverId, schemaName, 'tables', tables.filter((t) => t.schemaName === schemaName).length),
    createCategoryNode(serverId, schemaName, 'views', 0),
    createCategoryNode(serverId, schemaName, 'functions', functions.length),
    createCategoryNode(serverId, schemaName, 'indexes', indexes.length),
  ];
}

async function fetchCategoryItems(
  node: TreeNode,
  serverId: string,
  schemaName: string,
  database?: string,
): Promise<TreeNode[]> {
  switch (node.metadata.categoryType) {
    case 'schemas': {
      const { schemas } = await dbListSchemas(serverId, database);
      return schemas.filter((schema) => !schema.isSystem).map((schema) => createSchemaNode(serverId, schema));
    }
    case 'tables': {
      const { tables } = await dbListTables(serverId, schemaName, database);
      return tables.filter((t) => t.schemaName === schemaName).map((table) => createTableNode(serverId, table));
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
