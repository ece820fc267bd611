import { describe, expect, it, vi } from 'vitest';
import {
  createCategoryNode,
  createColumnNode,
  createFunctionNode,
  createIndexNode,
  createQueryEditorNode,
  createSavedQueryNode,
  createSchemaNode,
  createServerNode,
  createTableNode,
  createUserNode,
  type TreeNode,
} from '../../features/explorer';
import { buildMenuItems, type ExplorerActions, type MenuContext } from './menuItems';

const S = '11111111-2222-4333-8444-555555555555';
const server = createServerNode(S, { id: S, name: 'local', host: 'h', port: 5432, database: 'd' }, true);
const table = createTableNode(S, {
  schemaName: 'public',
  tableName: 'my"table',
  estimatedRowCount: 3,
  sizeBytes: 8192,
  hasOid: false,
  primaryKeyColumns: [],
});
const query = createSavedQueryNode(S, { id: 'q-1-abc', name: 'Query 1' }, false);

function fakeActions(): ExplorerActions {
  return {
    editServer: vi.fn(),
    connect: vi.fn(),
    disconnect: vi.fn(),
    removeServer: vi.fn(),
    createQuery: vi.fn(),
    refresh: vi.fn(),
    openTab: vi.fn(),
    openDashboard: vi.fn(),
    openActivity: vi.fn(),
    copyText: vi.fn(),
    renameQuery: vi.fn(),
    deleteQuery: vi.fn(),
  };
}

const roomy: MenuContext = { isConnected: true, canCreateQuery: true, maxQueries: 10 };

function labels(node: TreeNode, context: MenuContext = roomy) {
  return buildMenuItems(node, context, fakeActions()).map((item) =>
    [item.label, item.disabled ? 'disabled' : '', item.danger ? 'danger' : ''].join('|'),
  );
}

describe('context-menu items', () => {
  it.each<[string, TreeNode, MenuContext, string[]]>([
    [
      'connected server',
      server,
      roomy,
      ['Disconnect||', 'New Query||', 'Refresh||', 'Dashboard||', 'Activity||', 'Edit Server||', 'Remove Server||danger'],
    ],
    [
      'connected server at the query maximum',
      server,
      { ...roomy, canCreateQuery: false },
      ['Disconnect||', 'New Query (max 10)|disabled|', 'Refresh||', 'Dashboard||', 'Activity||', 'Edit Server||', 'Remove Server||danger'],
    ],
    ['server not connected', server, { ...roomy, isConnected: false }, ['Connect||', 'Edit Server||', 'Remove Server||danger']],
    ['schema', createSchemaNode(S, { name: 'public', isSystem: false, tableCount: 1 }), roomy, ['Refresh||']],
    ['category', createCategoryNode(S, 'public', 'tables', 2), roomy, ['Refresh||']],
    ['table', table, roomy, ['View Data||', 'View Structure||', 'View DDL||', 'Generate SELECT||', 'Generate INSERT||']],
    [
      'function',
      createFunctionNode(S, { schemaName: 'public', functionName: 'f', arguments: '', returnType: 'int' }),
      roomy,
      ['View Definition||', 'Execute||'],
    ],
    [
      'index',
      createIndexNode(S, {
        schemaName: 'public',
        tableName: 't',
        indexName: 'i',
        columns: ['a'],
        isUnique: false,
        isPrimary: false,
      }),
      roomy,
      ['View Definition||', 'View DDL||'],
    ],
    [
      'user',
      createUserNode(S, { name: 'alice', isSuperuser: false, canLogin: true, memberOf: [] }),
      roomy,
      ['View Details||'],
    ],
    ['query', query, roomy, ['Open||', 'Rename||', 'Delete||danger']],
    ['query editor', createQueryEditorNode(S, 2, 10), roomy, ['Create Query||', 'Refresh||']],
    [
      'query editor at the maximum',
      createQueryEditorNode(S, 10, 10),
      { ...roomy, canCreateQuery: false },
      ['Create Query (max 10)|disabled|', 'Refresh||'],
    ],
    [
      'column',
      createColumnNode(S, 'public', 't', { name: 'id', dataType: 'integer', isNullable: false, isPrimaryKey: true }),
      roomy,
      [],
    ],
  ])('%s', (_, node, context, expected) => expect(labels(node, context)).toEqual(expected));
});

describe('context-menu actions', () => {
  const run = (node: TreeNode, label: string, context: MenuContext = roomy) => {
    const actions = fakeActions();
    const item = buildMenuItems(node, context, actions).find((candidate) => candidate.label === label);
    item?.onClick();
    return actions;
  };

  it('Generate SELECT copies the statement with the inner double quote doubled', () => {
    expect(run(table, 'Generate SELECT').copyText).toHaveBeenCalledWith('SELECT * FROM "public"."my""table" LIMIT 100;');
  });

  it('Generate INSERT copies an insert with placeholders', () => {
    expect(run(table, 'Generate INSERT').copyText).toHaveBeenCalledWith(
      'INSERT INTO "public"."my""table" (column1, column2) VALUES (value1, value2);',
    );
  });

  it.each(['View Data', 'View Structure'])('%s opens the table’s tab', (label) => {
    expect(run(table, label).openTab).toHaveBeenCalledWith(table);
  });

  it('server items act on the server id', () => {
    expect(run(server, 'Disconnect').disconnect).toHaveBeenCalledWith(S);
    expect(run(server, 'New Query').createQuery).toHaveBeenCalledWith(S);
    expect(run(server, 'Edit Server').editServer).toHaveBeenCalledWith(S);
    expect(run(server, 'Connect', { ...roomy, isConnected: false }).connect).toHaveBeenCalledWith(S);
    expect(run(server, 'Remove Server').removeServer).toHaveBeenCalledWith(server);
  });
});
