import { describe, expect, it } from 'vitest';
import {
  createActivityNode,
  createCategoryNode,
  createColumnNode,
  createFunctionNode,
  createQueryEditorNode,
  createSavedQueryNode,
  createSchemasCategoryNode,
  createServerNode,
  createUsersCategoryNode,
  type TreeNode,
} from './nodes';

const S = 'srv';

describe('node labels and expandability', () => {
  it.each<[string, TreeNode, string, boolean]>([
    ['empty server schemas show a zero count', createSchemasCategoryNode(S, 0), 'Schemas (0)', false],
    ['server schemas', createSchemasCategoryNode(S, 3), 'Schemas (3)', true],
    ['no roles', createUsersCategoryNode(S, 0), 'Users (empty)', false],
    ['roles', createUsersCategoryNode(S, 2), 'Users (2)', true],
    ['an empty schema category', createCategoryNode(S, 'public', 'views', 0), 'Views (empty)', false],
    ['a schema category', createCategoryNode(S, 'public', 'functions', 12), 'Functions (12)', true],
    ['the query editor', createQueryEditorNode(S, 3, 10), 'Query Editor (3/10)', true],
    [
      'a primary-key column',
      createColumnNode(S, 'public', 't', { name: 'id', dataType: 'integer', isNullable: false, isPrimaryKey: true }),
      'id: integer (PK)',
      false,
    ],
    [
      'an ordinary column',
      createColumnNode(S, 'public', 't', { name: 'note', dataType: 'character varying(20)', isNullable: true, isPrimaryKey: false }),
      'note: character varying(20)',
      false,
    ],
    [
      'a function without arguments',
      createFunctionNode(S, { schemaName: 'public', functionName: 'now_utc', arguments: '', returnType: 'timestamp' }),
      'now_utc()',
      false,
    ],
    ['a disconnected server', createServerNode(S, { id: S, name: 'Prod', host: 'h', port: 1, database: 'd' }, false), 'Prod', false],
  ])('%s', (_case, node, name, hasChildren) => {
    expect(node.name).toBe(name);
    expect(node.hasChildren).toBe(hasChildren);
    expect(node.metadata.serverId).toBe(S);
  });
});

describe('node identifiers and parents', () => {
  it.each<[TreeNode, string, string | null, string]>([
    [createServerNode(S, { id: S, name: 'n', host: 'h', port: 1, database: 'd' }, true), 'server:srv', null, 'database'],
    [createCategoryNode(S, 'a:b', 'tables', 1), 'category:srv:a:b:tables', 'schema:srv:a:b', 'table'],
    [createCategoryNode(S, 'public', 'indexes', 1), 'category:srv:public:indexes', 'schema:srv:public', 'list-ordered'],
    [
      createFunctionNode(S, { schemaName: 'public', functionName: 'f', arguments: '', returnType: 'void' }),
      'function:srv:public:f:0',
      'category:srv:public:functions',
      'function-square',
    ],
    [createSavedQueryNode(S, { id: 'q-1-abc', name: 'Query 1' }, true), 'query:srv:q-1-abc', 'queryEditor:srv', 'file-code'],
    [createActivityNode(S, 'Prod'), 'activity:srv', 'server:srv', 'activity'],
  ])('%#: %o', (node, id, parentId, icon) => {
    expect({ id: node.id, parentId: node.parentId, icon: node.icon }).toEqual({ id, parentId, icon });
  });
});
