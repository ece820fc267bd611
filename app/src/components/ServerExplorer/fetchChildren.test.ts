import { describe, expect, it } from 'vitest';
import { type RelationInfo } from '../../api';
import {
  createCategoryNode,
  createDatabaseNode,
  createDatabasesCategoryNode,
  createQueryEditorNode,
  createSchemaNode,
  createSchemasCategoryNode,
  createServerNode,
  createRelationNode,
  createTableCategoryNode,
  createUsersCategoryNode,
  type TreeNode,
} from '../../features/explorer';
import { installFakeBridge } from '../../test-utils';
import type { SavedQuery } from '../../stores/useSavedQueryStore';
import { fetchChildren } from './fetchChildren';

const S = '11111111-2222-4333-8444-555555555555';

function relation(name: string, kind: RelationInfo['kind'], extra: Partial<RelationInfo> = {}): RelationInfo {
  return { schemaName: 'public', name, kind, estimatedRowCount: 0, partitionCount: 0, ...extra };
}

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
  db_list_relations: () => ({
    relations: [
      relation('events', 'partitionedTable', { partitionCount: 2 }),
      relation('orders', 'table', { estimatedRowCount: 1200 }),
      relation('order_days', 'view'),
      relation('order_totals', 'materializedView'),
      relation('imports', 'foreignTable'),
      relation('order_ids', 'sequence'),
      relation('users', 'table'),
      // a relation of another schema the core should not have sent is not counted
      { ...relation('x', 'table'), schemaName: 'other' },
    ],
  }),
  db_list_partitions: () => ({
    relations: [
      relation('events_2026', 'table', { partitionBound: "FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')" }),
      relation('events_2027', 'table', { partitionBound: "FOR VALUES FROM ('2027-01-01') TO ('2028-01-01')" }),
    ],
  }),
  db_list_constraints: () => ({
    objects: [
      { schemaName: 'public', tableName: 'orders', name: 'orders_pkey', kind: 'primary', detail: 'PRIMARY KEY (id)' },
      { schemaName: 'public', tableName: 'orders', name: 'positive', kind: 'check', detail: 'CHECK (id > 0)' },
    ],
  }),
  db_list_triggers: () => ({ objects: [] }),
  db_list_types: () => ({
    objects: [{ schemaName: 'public', name: 'mood', kind: 'enum', detail: 'calm, busy' }],
  }),
  db_list_extensions: () => ({
    objects: [{ schemaName: 'pg_catalog', name: 'plpgsql', kind: 'extension', detail: '1.0' }],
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
const table = createRelationNode(S, catalog.db_list_relations().relations[1]);
const partitioned = createRelationNode(S, catalog.db_list_relations().relations[0]);

describe('children per node type', () => {
  it.each<[string, TreeNode, Array<[string, Record<string, unknown>]>, Array<[string, boolean]>]>([
    [
      'server',
      server,
      [
        ['db_list_schemas', { serverId: S }],
        ['db_list_users', { serverId: S }],
        ['db_list_extensions', { serverId: S }],
        ['db_list_databases', { serverId: S }],
      ],
      [
        ['Query Editor (3/10)', true],
        ['Schemas (2)', true],
        ['Databases (3)', true],
        ['Extensions (1)', true],
        ['Users (1)', true],
      ],
    ],
    [
      'schema',
      schema,
      [['db_count_schema_objects', { schemaName: 'public', serverId: S }]],
      [
        ['Tables (3)', true],
        ['Views (1)', true],
        ['Materialized Views (1)', true],
        ['Foreign Tables (1)', true],
        ['Sequences (1)', true],
        ['Functions (3)', true],
        ['Types (1)', true],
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
      createCategoryNode(S, 'public', 'tables', 3),
      [['db_list_relations', { schemaName: 'public', serverId: S }]],
      [
        ['events', true],
        ['orders', true],
        ['users', true],
      ],
    ],
    [
      'Views category',
      createCategoryNode(S, 'public', 'views', 1),
      [['db_list_relations', { schemaName: 'public', serverId: S }]],
      [['order_days', true]],
    ],
    [
      'Sequences category',
      createCategoryNode(S, 'public', 'sequences', 1),
      [['db_list_relations', { schemaName: 'public', serverId: S }]],
      [['order_ids', false]],
    ],
    [
      'Types category',
      createCategoryNode(S, 'public', 'types', 1),
      [['db_list_types', { schemaName: 'public', serverId: S }]],
      [['mood', false]],
    ],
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
      [
        ['db_get_table_columns', { schemaName: 'public', tableName: 'orders', serverId: S }],
        ['db_list_indexes', { schemaName: 'public', tableName: 'orders', serverId: S }],
        ['db_list_constraints', { schemaName: 'public', tableName: 'orders', serverId: S }],
        ['db_list_triggers', { schemaName: 'public', tableName: 'orders', serverId: S }],
      ],
      [
        ['id: integer (PK)', false],
        ['note: text', false],
        ['Indexes (empty)', false],
        ['Constraints (2)', true],
        ['Triggers (empty)', false],
      ],
    ],
    [
      'partitioned table',
      partitioned,
      [
        ['db_get_table_columns', { schemaName: 'public', tableName: 'events', serverId: S }],
        ['db_list_indexes', { schemaName: 'public', tableName: 'events', serverId: S }],
        ['db_list_constraints', { schemaName: 'public', tableName: 'events', serverId: S }],
        ['db_list_triggers', { schemaName: 'public', tableName: 'events', serverId: S }],
        ['db_list_partitions', { schemaName: 'public', tableName: 'events', serverId: S }],
      ],
      [
        ['id: integer (PK)', false],
        ['note: text', false],
        ['Indexes (empty)', false],
        ['Constraints (2)', true],
        ['Triggers (empty)', false],
        ['Partitions (2)', true],
      ],
    ],
    [
      'Partitions of a partitioned table',
      createTableCategoryNode(S, 'public', 'events', 'partitions', 2, partitioned.id),
      [['db_list_partitions', { schemaName: 'public', tableName: 'events', serverId: S }]],
      [
        ['events_2026', true],
        ['events_2027', true],
      ],
    ],
    [
      'Constraints of a table',
      createTableCategoryNode(S, 'public', 'orders', 'constraints', 2, table.id),
      [['db_list_constraints', { schemaName: 'public', tableName: 'orders', serverId: S }]],
      [
        ['orders_pkey', false],
        ['positive', false],
      ],
    ],
    [
      'a view',
      createRelationNode(S, catalog.db_list_relations().relations[2]),
      [['db_get_table_columns', { schemaName: 'public', tableName: 'order_days', serverId: S }]],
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
      ['Extensions (1)', true],
      ['Users (empty)', false],
    ]);
  });

  it('stops at the first rejection', async () => {
    const bridge = installFakeBridge({
      ...catalog,
      db_list_users: () => {
        throw 'Query failed: permission denied';
      },
    });
    await expect(fetchChildren(server, savedQueries(0))).rejects.toMatchObject({ message: 'Query failed: permission denied' });
    expect(bridge.calls.map((call) => call.cmd)).toEqual(['db_list_schemas', 'db_list_users']);
  });
});

describe('the databases of a server', () => {
  const other = 'sales:eu';
  const databases = catalog.db_list_databases().databases;
  const otherNode = createDatabaseNode(S, databases[1]);

  it('lists every database: the default without children of its own, one without CONNECT marked with the reason', async () => {
    installFakeBridge(catalog);
    const children = await fetchChildren(createDatabasesCategoryNode(S, 3), savedQueries(0));
    expect(children.map((child) => [child.name, child.hasChildren, child.metadata.databaseName, child.type === 'database' ? child.metadata.unreachableReason : undefined])).toEqual([
      ['d', false, undefined, undefined],
      [other, true, other, undefined],
      ['vault', false, 'vault', 'permission denied: no CONNECT right on this database'],
    ]);
  });

  it("asks another database for its own catalog, and its nodes never take the default database's identifiers", async () => {
    const bridge = installFakeBridge(catalog);
    const [schemas, extensions] = await fetchChildren(otherNode, savedQueries(0));
    expect(schemas.parentId).toBe(otherNode.id);
    expect(extensions.parentId).toBe(otherNode.id);
    const [publicSchema] = await fetchChildren(schemas, savedQueries(0));
    const [tables] = await fetchChildren(publicSchema, savedQueries(0));
    const [, orders] = await fetchChildren(tables, savedQueries(0));
    const ordersChildren = await fetchChildren(orders, savedQueries(0));
    const column = ordersChildren[0];
    const constraints = ordersChildren[3];
    const [constraint] = await fetchChildren(constraints, savedQueries(0));
    const [plpgsql] = await fetchChildren(extensions, savedQueries(0));
    const chain = [schemas, publicSchema, tables, orders, column];
    for (const [parent, child] of [[orders, constraints], [constraints, constraint], [extensions, plpgsql]] as const) {
      expect(child.parentId).toBe(parent.id);
      expect(child.metadata.databaseName).toBe(other);
    }
    expect(constraint.id).toBe(`constraint@sales%3Aeu:${S}:public:orders:orders_pkey`);

    expect(bridge.calls.every((call) => call.args.database === other)).toBe(true);
    expect(chain.every((node) => node.metadata.databaseName === other)).toBe(true);
    for (let i = 1; i < chain.length; i += 1) expect(chain[i].parentId).toBe(chain[i - 1].id);
    // The same schema and table in the default database: other identifiers, the server id still second.
    expect(publicSchema.id).not.toBe(schema.id);
    expect(orders.id).not.toBe(table.id);
    expect(orders.id).toBe(`table@sales%3Aeu:${S}:public:orders`);
    expect(orders.metadata.serverId).toBe(S);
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
      ['Extensions (1)', true],
      ['Users (1)', true],
    ]);
  });
});
