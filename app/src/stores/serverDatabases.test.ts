import { describe, expect, it, vi } from 'vitest';
import {
  createDatabaseNode,
  createSavedQueryNode,
  createServerNode,
  createTableNode,
  inDatabaseNode,
  nodeIds,
  type TreeNode,
} from '../features/explorer';
import { connectFromTree } from '../lib/connect/connectServer';
import { installFakeBridge } from '../test-utils';
import { DatabaseReleaser, databasesInUse, RELEASE_AFTER_MS } from './databaseRelease';
import { switchTabDatabase } from './tabSessions';
import { useServerStore, SERVER_STORAGE_KEY } from './useServerStore';
import { useTabRunStore } from './useTabRunStore';
import { useTabStore } from './useTabStore';

const server = { name: 'Shop', host: '127.0.0.1', port: 5432, username: 'demo', database: 'shop', sslMode: 'disable' as const };

function connectedServer(): string {
  const id = useServerStore.getState().addServer(server);
  useServerStore.getState().updateConnectionStatus(id, 'connected');
  return id;
}

function queryTab(serverId: string): string {
  useTabStore.getState().openTab(createSavedQueryNode(serverId, { id: 'q-1', name: 'Query 1' }, false));
  return useTabStore.getState().tabs[0].id;
}

const tabOf = (id: string) => useTabStore.getState().tabs.find((tab) => tab.id === id)!;

describe('a query tab switched to another database', () => {
  it.each([
    ['nothing open: no question, the old session ends, the tab moves', 'idle', undefined, true, 'archive'],
    ['an open transaction, kept by the user: the tab stays', 'inTransaction', false, false, undefined],
    ['an open transaction, given up: rolled back with the old session', 'inTransaction', true, true, 'archive'],
  ] as const)('%s', async (_case, status, answer, moved, database) => {
    const serverId = connectedServer();
    const tabId = queryTab(serverId);
    const bridge = installFakeBridge({
      db_session_status: () => ({ transactionStatus: status }),
      db_close_session: () => ({ closed: true, rolledBack: status !== 'idle' }),
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer ?? true);
    useTabRunStore.getState().setTransactionStatus(tabId, status);

    expect(await switchTabDatabase(tabOf(tabId), 'archive')).toBe(moved);

    expect(confirm).toHaveBeenCalledTimes(answer === undefined ? 0 : 1);
    if (answer !== undefined) expect(confirm.mock.calls[0][0]).toBe('This tab has an open transaction in shop. Roll it back and switch to archive?');
    expect(bridge.callsOf('db_session_status')).toEqual([{ serverId, sessionId: tabId }]);
    expect(bridge.callsOf('db_close_session')).toEqual(moved ? [{ serverId, sessionId: tabId }] : []);
    expect(tabOf(tabId).database).toBe(database);
    expect(useTabRunStore.getState().runs[tabId]?.transactionStatus ?? null).toBe(moved ? null : status);
  });

  it("back to the server's default database: the old session is the other database's, the tab is the default's again", async () => {
    const serverId = connectedServer();
    const tabId = queryTab(serverId);
    useTabStore.getState().setTabDatabase(tabId, 'archive');
    const bridge = installFakeBridge({
      db_session_status: () => ({ transactionStatus: 'idle' }),
      db_close_session: () => ({ closed: true, rolledBack: false }),
    });
    expect(await switchTabDatabase(tabOf(tabId), 'shop')).toBe(true);
    expect(bridge.callsOf('db_close_session')).toEqual([{ serverId, sessionId: tabId, database: 'archive' }]);
    expect(tabOf(tabId)).not.toHaveProperty('database');
  });

  it('a table tab of another database names it and is not the same tab as the default database table', () => {
    const table = createTableNode('s1', { schemaName: 'public', tableName: 'orders', estimatedRowCount: 0, sizeBytes: 0, hasOid: false, primaryKeyColumns: [] });
    useTabStore.getState().openTab(table);
    useTabStore.getState().openTab(inDatabaseNode(table, 'archive'));
    expect(useTabStore.getState().tabs.map((tab) => [tab.title, tab.database])).toEqual([
      ['orders', undefined],
      ['orders (archive)', 'archive'],
    ]);
  });
});

describe('servers stored by the previous release', () => {
  it('load unchanged, their database is the default one, and they connect to it as before', async () => {
    const stored = {
      state: {
        servers: [{ id: 'old-1', name: 'Legacy', host: 'db.example', port: 5433, username: 'app', database: 'sales', sslMode: 'require', createdAt: '2024-01-02T03:04:05.000Z', hasStoredCredential: true }],
        activeServerId: 'old-1',
      },
      version: 0,
    };
    localStorage.setItem(SERVER_STORAGE_KEY, JSON.stringify(stored));
    await useServerStore.persist.rehydrate();
    expect(useServerStore.getState().servers).toEqual(stored.state.servers);
    expect(createServerNode('old-1', stored.state.servers[0], false).metadata.database).toBe('sales');

    const bridge = installFakeBridge({
      get_credential: () => ({ secret: 'pw' }),
      db_connect: () => ({ success: true, serverVersion: 'PostgreSQL 16' }),
    });
    await connectFromTree('old-1', vi.fn());
    expect(bridge.callsOf('db_connect')).toEqual([
      { request: { host: 'db.example', port: 5433, username: 'app', password: 'pw', database: 'sales', sslMode: 'require', serverId: 'old-1' } },
    ]);
    expect(JSON.parse(localStorage.getItem(SERVER_STORAGE_KEY)!).state.servers[0].database).toBe('sales');
  });
});

describe('releasing the sessions of databases no longer in use', () => {
  const archive = createDatabaseNode('s1', { name: 'archive', encoding: 'UTF8', sizeBytes: 1, isTemplate: false, isDefault: false, canConnect: true });
  const tree = (expanded: boolean) => ({
    expanded: { [archive.id]: expanded },
    loadedChildren: { [nodeIds.databases('s1')]: [archive] as TreeNode[] },
  });
  const metadata = { serverId: 's1', queryId: 'q', queryName: 'q', isDirty: false };
  const tab = { id: 't', nodeId: 'x', title: 'q', icon: '', type: 'query' as const, serverId: 's1', isDirty: false, closable: true, metadata };

  it('counts an expanded database node and the database of a tab as in use', () => {
    const keys = (inUse: ReturnType<typeof databasesInUse>) => [...inUse.values()];
    expect(keys(databasesInUse(tree(true), [], ['s1']))).toEqual([{ serverId: 's1', database: 'archive' }]);
    expect(keys(databasesInUse(tree(false), [], ['s1']))).toEqual([]);
    expect(keys(databasesInUse(tree(false), [{ ...tab, database: 'archive' }], ['s1']))).toEqual([{ serverId: 's1', database: 'archive' }]);
    expect(keys(databasesInUse(tree(false), [tab], ['s1']))).toEqual([]);
  });

  it('releases a database once it has gone unused for the whole delay, and keeps one used again meanwhile', () => {
    vi.useFakeTimers();
    try {
      const release = vi.fn();
      const releaser = new DatabaseReleaser(release);
      const used = databasesInUse(tree(true), [], ['s1']);
      const unused = databasesInUse(tree(false), [], ['s1']);
      releaser.update(used);
      releaser.update(unused);
      vi.advanceTimersByTime(RELEASE_AFTER_MS - 1);
      releaser.update(used); // expanded again just in time
      vi.advanceTimersByTime(RELEASE_AFTER_MS);
      expect(release).not.toHaveBeenCalled();

      releaser.update(unused);
      vi.advanceTimersByTime(RELEASE_AFTER_MS);
      expect(release).toHaveBeenCalledExactlyOnceWith({ serverId: 's1', database: 'archive' });
      releaser.update(unused);
      vi.advanceTimersByTime(RELEASE_AFTER_MS);
      expect(release).toHaveBeenCalledTimes(1); // released once, not again until used again
    } finally {
      vi.useRealTimers();
    }
  });
});
