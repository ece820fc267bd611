import {
  createCategoryNode,
  createColumnNode,
  createFunctionNode,
  createIndexNode,
  createQueryEditorNode,
  createSavedQueryNode,
  createSchemaNode,
  createSchemasCategoryNode,
  createTableNode,
  createUserNode,
  createUsersCategoryNode,
  dbGetTableColumns,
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
 * A node type without children resolves to an empty list. Rejections are passed on.
 */
export async function fetchChildren(node: TreeNode, saved: SavedQueriesSource): Promise<TreeNode[]> {
  const serverId = serverIdOfNode(node);
  const schemaName = node.metadata.schemaName ?? '';
  switch (node.type) {
    case 'server':
      return fetchServerChildren(serverId, saved);
    case 'schema':
      return fetchSchemaCategories(serverId, schemaName);
    case 'category':
      return fetchCategoryItems(node, serverId, schemaName);
    case 'table': {
      const tableName = node.metadata.tableName ?? '';
      const { columns } = await dbGetTableColumns(schemaName, tableName, serverId);
      return columns.map((column) => createColumnNode(serverId, schemaName, tableName, column));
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
  return [
    createQueryEditorNode(serverId, saved.queries(serverId).length, saved.maxQueries),
    createSchemasCategoryNode(serverId, schemas.filter((schema) => !schema.isSystem).length),
    createUsersCategoryNode(serverId, users.length),
  ];
}

async function fetchSchemaCategories(serverId: string, schemaName: string): Promise<TreeNode[]> {
  const { tables } = await dbListTables(schemaName, serverId);
  const { functions } = await dbListFunctions(serverId, schemaName);
  const { indexes } = await dbListIndexes(serverId, schemaName);
  return [
    createCategoryNode(serverId, schemaName, 'tables', tables.filter((t) => t.schemaName === schemaName).length),
    createCategoryNode(serverId, schemaName, 'views', 0),
    createCategoryNode(serverId, schemaName, 'functions', functions.length),
    createCategoryNode(serverId, schemaName, 'indexes', indexes.length),
  ];
}

async function fetchCategoryItems(node: TreeNode, serverId: string, schemaName: string): Promise<TreeNode[]> {
  switch (node.metadata.categoryType) {
    case 'schemas': {
      const { schemas } = await dbListSchemas(serverId);
      return schemas.filter((schema) => !schema.isSystem).map((schema) => createSchemaNode(serverId, schema));
    }
    case 'tables': {
      const { tables } = await dbListTables(schemaName, serverId);
      return tables.filter((t) => t.schemaName === schemaName).map((table) => createTableNode(serverId, table));
    }
    case 'functions': {
      const { functions } = await dbListFunctions(serverId, schemaName);
      return functions.map((fn) => createFunctionNode(serverId, fn));
    }
    case 'indexes': {
      const { indexes } = await dbListIndexes(serverId, schemaName);
      return indexes.map((index) => createIndexNode(serverId, index));
    }
    case 'users': {
      const { users } = await dbListUsers(serverId);
      return users.map((user) => createUserNode(serverId, user));
    }
    default:
      return [];
  }
}

/** The query nodes under a server's query editor; only the query with `dirtyId` is flagged dirty. */
export function savedQueryNodes(serverId: string, queries: SavedQuery[], dirtyId: string | null): TreeNode[] {
  return queries.map((query) => createSavedQueryNode(serverId, query, query.id === dirtyId));
}
