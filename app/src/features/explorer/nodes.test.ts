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
  createDdlNode,
  createRelationNode,
  createTableCategoryNode,
  createTablePartNode,
} from './nodes';
import type { TreeNode } from './nodeTypes';
import type { CatalogObject, RelationInfo, RelationKind } from '../../api';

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

describe('relations and the objects of a table', () => {
  const relation = (name: string, kind: RelationKind): RelationInfo => ({
    schemaName: 'app',
    name,
    kind,
    estimatedRowCount: 0,
    partitionCount: 0,
  });

  it.each<[RelationKind, string, string, string, boolean]>([
    ['table', 'table', `table:${S}:app:r`, `category:${S}:app:tables`, true],
    ['partitionedTable', 'table', `table:${S}:app:r`, `category:${S}:app:tables`, true],
    ['view', 'view', `view:${S}:app:r`, `category:${S}:app:views`, true],
    ['materializedView', 'materializedView', `materializedView:${S}:app:r`, `category:${S}:app:materializedViews`, true],
    ['foreignTable', 'foreignTable', `foreignTable:${S}:app:r`, `category:${S}:app:foreignTables`, true],
    ['sequence', 'sequence', `sequence:${S}:app:r`, `category:${S}:app:sequences`, false],
  ])('a %s is a %s node under its category', (kind, type, id, parentId, hasChildren) => {
    const node = createRelationNode(S, relation('r', kind));
    expect([node.type, node.id, node.parentId, node.hasChildren]).toEqual([type, id, parentId, hasChildren]);
    if (node.type !== 'sequence') expect(node.metadata.relationKind).toBe(kind);
  });

  it('a partition is a table node under the Partitions of its parent', () => {
    const parent = createRelationNode(S, relation('events', 'partitionedTable'));
    const partitions = createTableCategoryNode(S, 'app', 'events', 'partitions', 1, parent.id);
    const partition = createRelationNode(S, relation('events_1', 'table'), partitions.id);
    expect(partitions.id).toBe(`tableCategory:${S}:app:events:partitions`);
    expect([partition.type, partition.id, partition.parentId]).toEqual(['table', `table:${S}:app:events_1`, partitions.id]);
  });

  it('constraints and triggers of two tables with the same names stay apart; each DDL tab is its own', () => {
    const part = (tableName: string): CatalogObject => ({ schemaName: 'app', tableName, name: 'check_a', kind: 'check', detail: '' });
    const a = createTablePartNode(S, part('a'), 'constraint');
    const b = createTablePartNode(S, part('b'), 'constraint');
    const trigger = createTablePartNode(S, part('a'), 'trigger');
    expect(new Set([a.id, b.id, trigger.id]).size).toBe(3);
    expect(createDdlNode(a)).toMatchObject({
      id: `ddl:${S}:${a.id}`,
      metadata: { target: { kind: 'constraint', schemaName: 'app', name: 'check_a', tableName: 'a' } },
    });
    expect(createDdlNode(createUsersCategoryNode(S, 1))).toBeUndefined();
  });
});
