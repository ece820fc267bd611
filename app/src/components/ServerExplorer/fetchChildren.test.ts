import { describe, expect, it } from 'vitest';
import {
  createCategoryNode,
  createQueryEditorNode,
  createSchemaNode,
  createSchemasCategoryNode,
  createServerNode,
  createTableNode,
  createUsersCategoryNode,
  type TreeNode,
} from '../../api';
import { installFakeBridge } from '../../test-utils';
import type { SavedQuery } from '../../stores/useSavedQueryStore';
import { fetchChildren } from './fetchChildren';

const S = '11111111-2222-4333-8444-555555555555';

const catalog = {
  db_list_schemas: () => ({
    schemas: [
      { name: 'pg_catalog', isSystem: true, tableCount: 60 },
      { name: 'public', isSystem: false, tableCount: 2 },
      { name: 'sales', isSystem: false, tableCount: 0 },
    ],
  }),
  db_list_users: () => ({
    users: [{ name: 'alice', isSuperuser: true, canLogin: true, canCreateDb: true, canCreateRole: true, memberOf: [] }],
  }),
  db_list_tables: () => ({
    tables: [
      { schemaName: 'public', tableName: 'orders', estimatedRowCount: 1200, sizeBytes: 1, hasOid: false, primaryKeyColumns: [] },
      { schemaName: 'public', tableName: 'users', estimatedRowCount: 0, sizeBytes: 1, hasOid: false, primaryKeyColumns: [] },
      // a table of another schema the core should not have sent is not counted
      { schemaName: 'other', tableName: 'x', estimatedRowCount: 0, sizeBytes: 1, hasOid: false, primaryKeyColumns: [] },
    ],
  }),
  db_list_functions: () => ({
    functions: [
      { schemaName: 'public', functionName: 'add', arguments: 'a integer, b integer', returnType: 'integer', language: 'sql' },
      { schemaName: 'public', functionName: 'add', arguments: 'a text, b text', returnType: 'text', language: 'sql' },
      { schemaName: 'public', functionName: 'now_utc', arguments: '', returnType: 'timestamp', language: 'sql' },
    ],
  }),
  db_list_indexes: () => ({ indexes: [] }),
  db_get_table_columns: () => ({
    columns: [
      { name: 'id', dataType: 'integer', isNullable: false, isPrimaryKey: true, ordinalPosition: 1 },
      { name: 'note', dataType: 'text', isNullable: true, isPrimaryKey: false, ordinalPosition: 2 },
    ],
    primaryKeyColumns: ['id'],
  }),
};

const savedQueries = (count: number) => ({
  queries: () =>
    Array.from({ length: count }, (_, i): SavedQuery => ({
      id: `q-${i}`,
      serverId: S,
      name: `Query ${i + 1}`,
      text: '',
      createdAt: 0,
      lastModifiedAt: 0,
    })),
  maxQueries: 10,
});

const server = createServerNode(S, { id: S, name: 'local', host: 'h', port: 5432, database: 'd' }, true);
const schema = createSchemaNode(S, { name: 'public', isSystem: false, tableCount: 2 });
const table = createTableNode(S, catalog.db_list_tables().tables[0]);

describe('children per node type', () => {
  it.each<[string, TreeNode, Array<[string, Record<string, unknown>]>, Array<[string, boolean]>]>([
    [
      'server',
      server,
      [
        ['db_list_schemas', { serverId: S }],
        ['db_list_users', { serverId: S }],
      ],
      [
        ['Query Editor (3/10)', true],
        ['Schemas (2)', true],
        ['Users (1)', true],
      ],
    ],
    [
      'schema',
      schema,
      [
        ['db_list_tables', { schemaName: 'public', serverId: S }],
        ['db_list_functions', { schemaName: 'public', serverId: S }],
        ['db_list_indexes', { schemaName: 'public', serverId: S }],
      ],
      [
        ['Tables (2)', true],
        ['Views (empty)', false],
        ['Functions (3)', true],
        ['Indexes (empty)', false],
      ],
    ],
    [
      'Schemas category',
      createSchemasCategoryNode(S, 2),
      [['db_list_schemas', { serverId: S }]],
      [
        ['public', true],
        ['sales', true],
      ],
    ],
    [
      'Tables category',
      createCategoryNode(S, 'public', 'tables', 2),
      [['db_list_tables', { schemaName: 'public', serverId: S }]],
      [
        ['orders', true],
        ['users', true],
      ],
    ],
    ['Views category', createCategoryNode(S, 'public', 'views', 0), [], []],
    [
      'Functions category',
      createCategoryNode(S, 'public', 'functions', 3),
      [['db_list_functions', { schemaName: 'public', serverId: S }]],
      [
        ['add(a integer, b integer)', false],
        ['add(a text, b text)', false],
        ['now_utc()', false],
      ],
    ],
    ['Indexes category', createCategoryNode(S, 'public', 'indexes', 0), [['db_list_indexes', { schemaName: 'public', serverId: S }]], []],
    ['Users category', createUsersCategoryNode(S, 1), [['db_list_users', { serverId: S }]], [['alice', false]]],
    [
      'table',
      table,
      [['db_get_table_columns', { schemaName: 'public', tableName: 'orders', serverId: S }]],
      [
        ['id: integer (PK)', false],
        ['note: text', false],
      ],
    ],
    [
      'query editor',
      createQueryEditorNode(S, 3, 10),
      [],
      [
        ['Query 1', false],
        ['Query 2', false],
        ['Query 3', false],
      ],
    ],
  ])('%s', async (_, node, expectedCalls, expectedChildren) => {
    const bridge = installFakeBridge(catalog);
    const children = await fetchChildren(node, savedQueries(3));
    expect(bridge.calls.map((call) => [call.cmd, call.args])).toEqual(expectedCalls);
    expect(children.map((child) => [child.name, child.hasChildren])).toEqual(expectedChildren);
    expect(children.every((child) => child.parentId === node.id)).toBe(true);
  });

  it('overloads of one function get distinct identifiers', async () => {
    installFakeBridge(catalog);
    const children = await fetchChildren(createCategoryNode(S, 'public', 'functions', 3), savedQueries(0));
    expect(new Set(children.map((child) => child.id)).size).toBe(3);
    expect(children[2].id).toBe(`function:${S}:public:now_utc:0`);
  });

  it('a server without roles has a Users (empty) node that cannot be expanded', async () => {
    installFakeBridge({ ...catalog, db_list_users: () => ({ users: [] }), db_list_schemas: () => ({ schemas: [] }) });
    const children = await fetchChildren(server, savedQueries(0));
    expect(children.map((child) => [child.name, child.hasChildren])).toEqual([
      ['Query Editor (0/10)', true],
      ['Schemas (0)', false],
      ['Users (empty)', false],
    ]);
  });

  it('stops at the first rejection', async () => {
    const bridge = installFakeBridge({
      ...catalog,
      db_list_tables: () => {
        throw 'Query failed: permission denied';
      },
    });
    await expect(fetchChildren(schema, savedQueries(0))).rejects.toBe('Query failed: permission denied');
    expect(bridge.calls.map((call) => call.cmd)).toEqual(['db_list_tables']);
  });
});
