import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CommandArgs } from '../../api';
import { CORE_NARROWS_ABOVE, createSavedQueryNode, createServerNode } from '../../features/explorer';
import { activityLogStore } from '../../stores/activityLogStore';
import { useSavedQueryStore } from '../../stores/useSavedQueryStore';
import { useServerStore } from '../../stores/useServerStore';
import { useTabRunStore } from '../../stores/useTabRunStore';
import { useTabStore } from '../../stores/useTabStore';
import { useTreeStore } from '../../stores/useTreeStore';
import { act } from 'react';
import { installFakeBridge, render, screen, waitFor, within } from '../../test-utils';
import { ServerExplorer } from './ServerExplorer';


const catalog = {
  db_list_schemas: () => ({
    schemas: [
      { name: 'pg_catalog', isSystem: true, tableCount: 60 },
      { name: 'public', isSystem: false, tableCount: 1 },
    ],
  }),
  db_list_users: () => ({
    users: [{ name: 'alice', isSuperuser: true, canLogin: true, canCreateDb: true, canCreateRole: true, memberOf: [] }],
  }),
  db_list_relations: () => ({
    relations: [{ schemaName: 'public', name: 'orders', kind: 'table', estimatedRowCount: 12345, partitionCount: 0 }],
  }),
  db_list_functions: () => ({ functions: [] }),
  db_list_types: () => ({ objects: [] }),
  db_list_extensions: () => ({ objects: [] }),
  db_list_constraints: () => ({ objects: [] }),
  db_list_triggers: () => ({ objects: [] }),
  db_list_indexes: () => ({ indexes: [] }),
  db_get_table_columns: () => ({
    columns: [{ name: 'id', dataType: 'integer', isNullable: false, isPrimaryKey: true, ordinalPosition: 1 }],
    primaryKeyColumns: ['id'],
  }),
};

function addServer(name: string, connected: boolean): string {
  const store = useServerStore.getState();
  const id = store.addServer({ name, host: 'db.local', port: 5432, username: 'u', database: 'app', sslMode: 'disable' });
  if (connected) store.updateConnectionStatus(id, 'connected');
  return id;
}

function renderExplorer() {
  const onAddServer = vi.fn();
  const onEditServer = vi.fn();
  const view = render(<ServerExplorer onAddServer={onAddServer} onEditServer={onEditServer} />);
  return { ...view, onAddServer, onEditServer };
}

const table = (name: string) => ({ schemaName: 'public', name, kind: 'table', estimatedRowCount: 0, partitionCount: 0 });

const row = (name: string) => screen.getByText(name).closest('[role="treeitem"]') as HTMLElement;
const logEntries = () => activityLogStore.getState().entries;

describe('ServerExplorer', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('without servers shows the empty note whose button adds one', async () => {
    const { user, onAddServer } = renderExplorer();
    expect(screen.getByText('No servers configured')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Add your first server' }));
    expect(onAddServer).toHaveBeenCalledTimes(1);
  });

  describe('the filter box', () => {
    async function openTables(tableCount: number) {
      const many = Array.from({ length: tableCount - 1 }, (_, i) => ({ ...table('orders'), name: `t_${i}` }));
      const bridge = installFakeBridge({
        ...catalog,
        db_list_relations: (args: CommandArgs) => ({
          relations: [table('orders'), ...many].filter(
            (relation) => args.nameContains === undefined || relation.name.includes(String(args.nameContains).toLowerCase()),
          ),
        }),
      });
      addServer('local', true);
      const rendered = renderExplorer();
      const { user } = rendered;
      await user.click(row('local'));
      await user.click(await screen.findByText('Schemas (1)'));
      await user.click(await screen.findByText('public'));
      await user.click(await screen.findByText(`Tables (${tableCount})`));
      return { ...rendered, bridge, box: screen.getByRole('textbox', { name: 'Filter the tree by name' }) };
    }

    it('narrows a loaded list by name, keeps the ancestors, and Escape clears it', async () => {
      const { user, bridge, box } = await openTables(3);
      await screen.findByText('t_1');
      await user.type(box, 'ORD');
      expect(screen.getByText('orders')).toBeInTheDocument();
      expect(screen.queryByText('t_1')).not.toBeInTheDocument();
      expect(screen.queryByText('Views (empty)')).not.toBeInTheDocument();
      expect(screen.getByText('public')).toBeInTheDocument();
      expect(screen.getByText('local')).toBeInTheDocument();
      await user.keyboard('{Escape}');
      expect(box).toHaveValue('');
      expect(screen.getByText('t_1')).toBeInTheDocument();
      expect(screen.getByText('Views (empty)')).toBeInTheDocument();
      // a short list is narrowed here: the core is not asked again
      expect(bridge.callsOf('db_list_relations').some((args) => args.nameContains !== undefined)).toBe(false);
    });

    it('asks the core to narrow a long list, with the text as typed', async () => {
      const { user, bridge, box } = await openTables(CORE_NARROWS_ABOVE + 2);
      await user.type(box, 'Ord');
      await waitFor(() => expect(bridge.callsOf('db_list_relations').map((args) => args.nameContains)).toContain('Ord'));
      expect(await screen.findByText('orders')).toBeInTheDocument();
      expect(screen.queryByText('t_1')).not.toBeInTheDocument();
    });
  });

  it('expands server, Schemas, schema, Tables and a table, one call chain per node, in order', async () => {
    const bridge = installFakeBridge(catalog);
    const serverId = addServer('local', true);
    const { user } = renderExplorer();

    await user.click(row('local'));
    await screen.findByText('Schemas (1)');
    expect(screen.getByText('Query Editor (0/10)')).toBeInTheDocument();
    expect(screen.getByText('Users (1)')).toBeInTheDocument();

    await user.click(row('Schemas (1)'));
    await user.click(await screen.findByText('public'));
    await user.click(await screen.findByText('Tables (1)'));
    expect(screen.getByText('Views (empty)')).toBeInTheDocument();
    expect(row('Views (empty)')).not.toHaveAttribute('aria-expanded');

    await user.click(await screen.findByText('orders'));
    expect(within(row('orders')).getByText(`${(12345).toLocaleString()} rows`)).toBeInTheDocument();
    await screen.findByText('id: integer (PK)');
    expect(within(row('id: integer (PK)')).getByText('PK')).toBeInTheDocument();

    expect(bridge.calls.map((call) => call.cmd)).toEqual([
      'db_list_schemas',
      'db_list_users',
      'db_list_extensions',
      'db_list_databases',
      'db_list_schemas',
      'db_count_schema_objects',
      'db_list_relations',
      'db_get_table_columns',
      'db_list_indexes',
      'db_list_constraints',
      'db_list_triggers',
    ]);
    expect(bridge.calls.every((call) => call.args.serverId === serverId)).toBe(true);

    // a second click collapses without a call, a third expands from the cache
    await user.click(row('public'));
    await user.click(row('public'));
    expect(bridge.calls).toHaveLength(11);
    expect(screen.getByText('Tables (1)')).toBeInTheDocument();
  });

  it('a failed load marks the node, logs it, and is retried after collapsing', async () => {
    const bridge = installFakeBridge({
      ...catalog,
      db_list_schemas: () => {
        throw 'Query failed: relation does not exist';
      },
    });
    addServer('local', true);
    const { user } = renderExplorer();

    await user.click(row('local'));
    expect(await within(row('local')).findByLabelText('Failed to load')).toBeInTheDocument();
    expect(logEntries()).toMatchObject([
      {
        level: 'error',
        message: 'Failed to load server: local',
        category: 'tree',
        details: 'Query failed: relation does not exist',
      },
    ]);

    bridge.on('db_list_schemas', catalog.db_list_schemas);
    await user.click(row('local')); // collapse: no call
    expect(bridge.callsOf('db_list_schemas')).toHaveLength(1);
    await user.click(row('local')); // expand again: retried
    await screen.findByText('Schemas (1)');
    expect(within(row('local')).queryByLabelText('Failed to load')).not.toBeInTheDocument();
  });

  it('an error object shows its own message', async () => {
    installFakeBridge({
      ...catalog,
      db_list_users: () => {
        throw new Error('socket closed');
      },
    });
    addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    expect(await within(row('local')).findByLabelText('socket closed')).toBeInTheDocument();
  });

  it('double click opens a table tab, and the edit dialog for a server that is not connected', async () => {
    installFakeBridge(catalog);
    const offline = addServer('offline', false);
    addServer('local', true);
    const { user, onEditServer } = renderExplorer();

    await user.dblClick(row('offline'));
    expect(onEditServer).toHaveBeenCalledWith(offline);
    expect(row('offline')).not.toHaveAttribute('aria-expanded');

    await user.click(row('local'));
    await user.click(await screen.findByText('Schemas (1)'));
    await user.click(await screen.findByText('public'));
    await user.click(await screen.findByText('Tables (1)'));
    await user.dblClick(await screen.findByText('orders'));
    expect(useTabStore.getState().tabs).toMatchObject([{ type: 'table', title: 'orders' }]);
  });

  it('a double click on a table not loaded yet loads its columns once, opens it once and leaves it expanded', async () => {
    let releaseColumns: () => void = () => {};
    const bridge = installFakeBridge({
      ...catalog,
      db_get_table_columns: () => new Promise((resolve) => (releaseColumns = () => resolve(catalog.db_get_table_columns()))),
    });
    addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await user.click(await screen.findByText('Schemas (1)'));
    await user.click(await screen.findByText('public'));
    await user.click(await screen.findByText('Tables (1)'));

    await user.dblClick(await screen.findByText('orders'));
    releaseColumns();
    await screen.findByText('id: integer (PK)');
    expect(bridge.callsOf('db_get_table_columns')).toHaveLength(1);
    expect(row('orders')).toHaveAttribute('aria-expanded', 'true');
    expect(useTabStore.getState().tabs).toMatchObject([{ type: 'table', title: 'orders' }]);

    // On an expanded table: opened again (the tab comes to the front), no new tab, no new load.
    useTabStore.getState().setActiveTab('none');
    await user.dblClick(row('orders'));
    expect(useTabStore.getState().tabs).toHaveLength(1);
    expect(useTabStore.getState().activeTabId).toBe(useTabStore.getState().tabs[0].id);
    expect(bridge.callsOf('db_get_table_columns')).toHaveLength(1);
  });

  it('a click while a Refresh loads a collapsed server opens it once the children arrive', async () => {
    let releaseSchemas: () => void = () => {};
    installFakeBridge({
      ...catalog,
      db_list_schemas: () => new Promise((resolve) => (releaseSchemas = () => resolve(catalog.db_list_schemas()))),
    });
    addServer('local', true);
    const { user } = renderExplorer();
    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    await user.click(screen.getByRole('menuitem', { name: 'Refresh' }));
    await user.click(row('local'));
    releaseSchemas();
    await screen.findByText('Schemas (1)');
    expect(row('local')).toHaveAttribute('aria-expanded', 'true');
  });

  it('drops a server\'s cached tree when a connect starts, so an edited server shows its new database', async () => {
    const bridge = installFakeBridge(catalog);
    const serverId = addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await screen.findByText('Schemas (1)');

    useServerStore.getState().updateServer(serverId, { database: 'other' });
    act(() => useServerStore.getState().updateConnectionStatus(serverId, 'connecting'));
    expect(screen.queryByText('Schemas (1)')).not.toBeInTheDocument();
    expect(useTreeStore.getState().hasLoadedChildren(`server:${serverId}`)).toBe(false);
    act(() => useServerStore.getState().updateConnectionStatus(serverId, 'connected'));
    await user.click(row('local'));
    await screen.findByText('Schemas (1)');
    expect(bridge.callsOf('db_list_schemas')).toHaveLength(2);
  });

  it('the query editor node counts queries as they are created and deleted', async () => {
    installFakeBridge(catalog);
    const serverId = addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await screen.findByText('Query Editor (0/10)');
    act(() => {
      useSavedQueryStore.getState().createQuery(serverId);
      useSavedQueryStore.getState().createQuery(serverId);
    });
    expect(screen.getByText('Query Editor (2/10)')).toBeInTheDocument();
    const [first] = useSavedQueryStore.getState().getQueriesForInstance(serverId);
    act(() => useSavedQueryStore.getState().deleteQuery(serverId, first.id));
    expect(screen.getByText('Query Editor (1/10)')).toBeInTheDocument();
    expect(within(row('Query Editor (1/10)')).getByText('1/10')).toBeInTheDocument();
  });

  it('with 10 saved queries the server menu offers New Query (max 10), disabled', async () => {
    const serverId = addServer('local', true);
    for (let i = 0; i < 10; i += 1) useSavedQueryStore.getState().createQuery(serverId);
    const { user } = renderExplorer();

    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    const item = screen.getByRole('menuitem', { name: 'New Query (max 10)' });
    expect(item).toHaveAttribute('aria-disabled', 'true');
    await user.click(item);
    expect(useSavedQueryStore.getState().getQueriesForInstance(serverId)).toHaveLength(10);
    expect(useTabStore.getState().tabs).toHaveLength(0);
  });

  it('New Query creates a query, lists it dirty under the query editor and opens its tab', async () => {
    installFakeBridge(catalog);
    addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await user.click(await screen.findByText('Query Editor (0/10)'));

    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    await user.click(screen.getByRole('menuitem', { name: 'New Query' }));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
    expect(within(row('Query 1')).getByText('●')).toBeInTheDocument();
    expect(useTabStore.getState().tabs).toMatchObject([{ type: 'query', title: 'Query 1', metadata: { isDirty: false } }]);
  });

  it('Generate SELECT copies a statement with the quote inside the name doubled', async () => {
    installFakeBridge({
      ...catalog,
      db_list_relations: () => ({
        relations: [{ schemaName: 'public', name: 'a"b', kind: 'table', estimatedRowCount: 0, partitionCount: 0 }],
      }),
    });
    addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await user.click(await screen.findByText('Schemas (1)'));
    await user.click(await screen.findByText('public'));
    await user.click(await screen.findByText('Tables (1)'));
    await user.pointer({ keys: '[MouseRight]', target: row('a"b') });
    await user.click(screen.getByRole('menuitem', { name: 'Generate SELECT' }));
    await waitFor(async () =>
      expect(await navigator.clipboard.readText()).toBe('SELECT * FROM "public"."a""b" LIMIT 100;'),
    );
  });

  it('a column has an empty menu; Escape closes a menu', async () => {
    installFakeBridge(catalog);
    addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await user.pointer({ keys: '[MouseRight]', target: await screen.findByText('Users (1)') });
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Refresh']);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();

    await user.click(await screen.findByText('Schemas (1)'));
    await user.click(await screen.findByText('public'));
    await user.click(await screen.findByText('Tables (1)'));
    await user.click(await screen.findByText('orders'));
    await user.pointer({ keys: '[MouseRight]', target: await screen.findByText('id: integer (PK)') });
    expect(screen.getByRole('menu')).toBeInTheDocument();
    expect(screen.queryAllByRole('menuitem')).toHaveLength(0);
  });

  it('Disconnect sets the status and drops the server’s cached tree; a failed disconnect changes nothing', async () => {
    const bridge = installFakeBridge({ ...catalog, db_disconnect: () => ({ success: true }) });
    const serverId = addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await screen.findByText('Schemas (1)');

    bridge.on('db_disconnect', () => {
      throw 'Connection not found: x';
    });
    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    await user.click(screen.getByRole('menuitem', { name: 'Disconnect' }));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to disconnect:', expect.objectContaining({ message: 'Connection not found: x' })));
    expect(useServerStore.getState().connectionStates[serverId].status).toBe('connected');

    bridge.on('db_disconnect', () => ({ success: true }));
    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    await user.click(screen.getByRole('menuitem', { name: 'Disconnect' }));
    await waitFor(() => expect(useServerStore.getState().connectionStates[serverId].status).toBe('disconnected'));
    expect(useTreeStore.getState().loadedChildren).toEqual({});
    expect(row('local')).not.toHaveAttribute('aria-expanded');
    expect(screen.queryByText('Schemas (1)')).not.toBeInTheDocument();
  });

  it('Disconnect asks first when a query tab of the server has a transaction open; No leaves it connected', async () => {
    const serverId = addServer('local', true);
    for (const id of ['q1', 'q2']) useTabStore.getState().openTab(createSavedQueryNode(serverId, { id, name: id }, false));
    const [busy, idle] = useTabStore.getState().tabs;
    useTabRunStore.getState().setTransactionStatus(busy.id, 'inTransaction');
    const bridge = installFakeBridge({
      ...catalog,
      db_session_status: ({ sessionId }) => ({ transactionStatus: sessionId === busy.id ? 'inTransaction' : 'idle' }),
      db_disconnect: () => ({ success: true }),
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { user } = renderExplorer();
    const disconnect = async () => {
      await user.pointer({ keys: '[MouseRight]', target: row('local') });
      await user.click(screen.getByRole('menuitem', { name: 'Disconnect' }));
    };

    await disconnect();
    await waitFor(() => expect(confirm).toHaveBeenCalledWith('1 tab(s) of local have an open transaction. Disconnect and roll back?'));
    expect(bridge.callsOf('db_session_status').map((args) => args.sessionId)).toEqual([busy.id, idle.id]);
    expect(bridge.callsOf('db_disconnect')).toEqual([]);
    expect(useServerStore.getState().connectionStates[serverId].status).toBe('connected');

    await disconnect();
    await waitFor(() => expect(useServerStore.getState().connectionStates[serverId].status).toBe('disconnected'));
    expect(bridge.callsOf('db_disconnect')).toEqual([{ serverId }]);
    // The tabs stay; the transaction went with the connection.
    expect(useTabStore.getState().tabs).toHaveLength(2);
    expect(useTabRunStore.getState().runs[busy.id].transactionStatus).toBeNull();
  });

  it('reconnecting after any status change to disconnected loads afresh', async () => {
    const bridge = installFakeBridge(catalog);
    const serverId = addServer('local', true);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await screen.findByText('Schemas (1)');

    useServerStore.getState().updateConnectionStatus(serverId, 'disconnected');
    useServerStore.getState().updateConnectionStatus(serverId, 'connected');
    await user.click(row('local'));
    await screen.findByText('Schemas (1)');
    expect(bridge.callsOf('db_list_schemas')).toHaveLength(2);
  });

  it('Remove Server asks first, then disconnects, closes its tabs and removes it', async () => {
    const bridge = installFakeBridge({ ...catalog, db_disconnect: () => ({ success: true }) });
    const serverId = addServer('local', true);
    useTabStore.getState().openTab({
      ...createServerNode(serverId, { id: serverId, name: 'Dashboard', host: 'h', port: 5432, database: 'd' }, true),
    });
    const { user } = renderExplorer();

    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    await user.click(screen.getByRole('menuitem', { name: 'Remove Server' }));
    const dialog = await screen.findByRole('dialog', { name: 'Remove "local"?' });
    expect(within(dialog).getByText('This will disconnect and remove the server configuration.')).toBeInTheDocument();

    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(useServerStore.getState().servers).toHaveLength(1);

    await user.pointer({ keys: '[MouseRight]', target: row('local') });
    await user.click(screen.getByRole('menuitem', { name: 'Remove Server' }));
    await user.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(useServerStore.getState().servers).toHaveLength(0));
    expect(bridge.callsOf('db_disconnect')).toEqual([{ serverId }]);
    expect(useTabStore.getState().tabs).toHaveLength(0);
  });

  it('removing a server that is not connected says so and calls nothing', async () => {
    addServer('offline', false);
    const { user } = renderExplorer();
    await user.pointer({ keys: '[MouseRight]', target: row('offline') });
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Connect',
      'Edit Server',
      'Remove Server',
    ]);
    await user.click(screen.getByRole('menuitem', { name: 'Remove Server' }));
    const dialog = await screen.findByRole('dialog', { name: 'Remove "offline"?' });
    expect(within(dialog).getByText('This will remove the server configuration.')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(useServerStore.getState().servers).toHaveLength(0));
  });

  it('Delete asks first and relists the remaining queries; Rename changes label and tab title', async () => {
    installFakeBridge(catalog);
    const serverId = addServer('local', true);
    useSavedQueryStore.getState().createQuery(serverId);
    useSavedQueryStore.getState().createQuery(serverId);
    const { user } = renderExplorer();
    await user.click(row('local'));
    await user.click(await screen.findByText('Query Editor (2/10)'));
    await user.dblClick(await screen.findByText('Query 2'));

    await user.pointer({ keys: '[MouseRight]', target: row('Query 2') });
    await user.click(screen.getByRole('menuitem', { name: 'Rename' }));
    const input = screen.getByRole('textbox', { name: 'Query name' });
    await user.clear(input);
    await user.type(input, 'Monthly totals{Enter}');
    expect(screen.getByText('Monthly totals')).toBeInTheDocument();
    expect(useTabStore.getState().tabs[0].title).toBe('Monthly totals');

    await user.pointer({ keys: '[MouseRight]', target: row('Query 1') });
    await user.click(screen.getByRole('menuitem', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete "Query 1"?' });
    expect(within(dialog).getByText('This will permanently delete this query.')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('Query 1')).not.toBeInTheDocument());
    expect(useSavedQueryStore.getState().getQueriesForInstance(serverId).map((q) => q.name)).toEqual(['Monthly totals']);
    expect(useTabStore.getState().tabs).toHaveLength(1);
  });

  it.each([
    ['Dashboard', 'server', 'Dashboard: local'],
    ['Activity', 'activity', 'Activity: local'],
  ])('%s opens one tab for the server', async (item, type, title) => {
    const serverId = addServer('local', true);
    const { user } = renderExplorer();
    for (let i = 0; i < 2; i += 1) {
      await user.pointer({ keys: '[MouseRight]', target: row('local') });
      await user.click(screen.getByRole('menuitem', { name: item }));
    }
    expect(useTabStore.getState().tabs).toMatchObject([{ type, serverId, title }]);
  });
});
