import { describe, expect, it } from 'vitest';
import {
  createCategoryNode,
  createDatabaseNode,
  createDatabasesCategoryNode,
  createQueryEditorNode,
  createSchemaNode,
  createSchemasCategoryNode,
  createServerNode,
  createTableNode,
  createUsersCategoryNode,
  serverIdOfNode,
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
  db_list_databases: () => ({
    databases: [
      { name: 'd', encoding: 'UTF8', sizeBytes: 8_000_000, isTemplate: false, isDefault: true, canConnect: true },
      { name: 'sales:eu', encoding: 'UTF8', sizeBytes: 9_000_000, isTemplate: false, isDefault: false, canConnect: true },
      {
        name: 'vault',
        encoding: 'LATIN1',
        sizeBytes: null,
        isTemplate: false,
        isDefault: false,
        canConnect: false,
        reason: 'permission denied: no CONNECT right on this database',
      },
    ],
  }),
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
        ['db_list_databases', { serverId: S }],
      ],
      [
        ['Query Editor (3/10)', true],
        ['Schemas (2)', true],
        ['Databases (3)', true],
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
      ['Databases (3)', true],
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
    await expect(fetchChildren(schema, savedQueries(0))).rejects.toMatchObject({ message: 'Query failed: permission denied' });
    expect(bridge.calls.map((call) => call.cmd)).toEqual(['db_list_tables']);
  });
});

describe('the databases of a server', () => {
  const other = 'sales:eu';
  const databases = catalog.db_list_databases().databases;
  const otherNode = createDatabaseNode(S, databases[1]);

  it('lists every database: the default without children of its own, one without CONNECT marked with the reason', async () => {
    installFakeBridge(catalog);
    const children = await fetchChildren(createDatabasesCategoryNode(S, 3), savedQueries(0));
    expect(children.map((child) => [child.name, child.hasChildren, child.metadata.databaseName, child.metadata.unreachableReason])).toEqual([
      ['d', false, undefined, undefined],
      [other, true, other, undefined],
      ['vault', false, 'vault', 'permission denied: no CONNECT right on this database'],
    ]);
  });

  it("asks another database for its own catalog, and its nodes never take the default database's identifiers", async () => {
    const bridge = installFakeBridge(catalog);
    const [schemas] = await fetchChildren(otherNode, savedQueries(0));
    expect(schemas.parentId).toBe(otherNode.id);
    const [publicSchema] = await fetchChildren(schemas, savedQueries(0));
    const [tables] = await fetchChildren(publicSchema, savedQueries(0));
    const [orders] = await fetchChildren(tables, savedQueries(0));
    const [column] = await fetchChildren(orders, savedQueries(0));
    const chain = [schemas, publicSchema, tables, orders, column];

    expect(bridge.calls.every((call) => call.args.database === other)).toBe(true);
    expect(chain.every((node) => node.metadata.databaseName === other)).toBe(true);
    for (let i = 1; i < chain.length; i += 1) expect(chain[i].parentId).toBe(chain[i - 1].id);
    // The same schema and table in the default database: other identifiers, the server id still second.
    expect(publicSchema.id).not.toBe(schema.id);
    expect(orders.id).not.toBe(table.id);
    expect(orders.id).toBe(`table@sales%3Aeu:${S}:public:orders`);
    expect(serverIdOfNode({ id: orders.id })).toBe(S);
  });

  it('a failed list of databases leaves the rest of the server and a category to try again', async () => {
    installFakeBridge({
      ...catalog,
      db_list_databases: () => {
        throw 'Query failed: canceling statement due to statement timeout';
      },
    });
    const children = await fetchChildren(server, savedQueries(0));
    expect(children.map((child) => [child.name, child.hasChildren])).toEqual([
      ['Query Editor (0/10)', true],
      ['Schemas (2)', true],
      ['Databases', true],
      ['Users (1)', true],
    ]);
  });
});
