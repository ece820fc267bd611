// The workspace survives a restart: saved queries and open tabs are written on every change and
// read back, leaving out whatever a damaged or foreign value holds.
import { describe, expect, it, vi } from 'vitest';
import { createQueryEditorNode, createServerNode } from '../features/explorer';
import { SAVED_QUERY_STORAGE_KEY, useSavedQueryStore } from './useSavedQueryStore';
import { TAB_STORAGE_KEY, useTabStore } from './useTabStore';

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');
const server = createServerNode('s1', { id: 's1', name: 'Shop', host: 'h', port: 5432, database: 'd' }, true);

describe('workspace persistence', () => {
  it('writes saved queries and tabs on every change, never the query results', () => {
    const query = useSavedQueryStore.getState().createQuery('s1')!;
    useSavedQueryStore.getState().updateQueryText('s1', query.id, 'SELECT 1');
    expect(stored(SAVED_QUERY_STORAGE_KEY)).toEqual({
      state: { queries: { s1: [{ ...query, text: 'SELECT 1', lastModifiedAt: expect.any(Number) }] } },
      version: 1,
    });

    useTabStore.getState().openTab(server);
    useTabStore.getState().openTab(createQueryEditorNode('s1', 1, 10));
    const [first, second] = useTabStore.getState().tabs;
    useTabStore.getState().reorderTabs(1, 0);
    useTabStore.getState().setQueryResults(second.id, { executionId: 'e', columns: [], rows: [], hasMore: false }, 3);
    const saved = stored(TAB_STORAGE_KEY);
    expect(saved.version).toBe(2);
    expect(saved.state).toEqual({ tabs: [second, first], activeTabId: second.id, activeInstanceId: null });
  });

  it('restores queries and tabs in their order with the active tab', async () => {
    useSavedQueryStore.getState().createQuery('s1');
    useTabStore.getState().openTab(server);
    useTabStore.getState().openTab(createQueryEditorNode('s1', 1, 10));
    const before = { queries: useSavedQueryStore.getState().queries, tabs: useTabStore.getState().tabs };
    const activeTabId = useTabStore.getState().activeTabId;

    // A new start: empty stores (which write themselves), then the stored text read back.
    const texts = [TAB_STORAGE_KEY, SAVED_QUERY_STORAGE_KEY].map((key) => [key, localStorage.getItem(key)!]);
    useSavedQueryStore.setState({ queries: {} });
    useTabStore.setState({ tabs: [], activeTabId: null });
    for (const [key, text] of texts) localStorage.setItem(key, text);
    await useSavedQueryStore.persist.rehydrate();
    await useTabStore.persist.rehydrate();

    expect(useSavedQueryStore.getState().queries).toEqual(before.queries);
    expect(useTabStore.getState().tabs).toEqual(before.tabs);
    expect(useTabStore.getState().activeTabId).toBe(activeTabId);
  });

  const tab = { id: 'tab-1', nodeId: 'server:s1', title: 'Shop', icon: 'database', type: 'server', serverId: 's1', isDirty: false, closable: true, metadata: server.metadata };
  const query = { id: 'q-1-a', serverId: 's1', name: 'Query 1', text: 'x', createdAt: 1, lastModifiedAt: 2 };

  it.each([
    ['text that is not JSON', '{oops', '{oops', [], {}],
    ['another version', JSON.stringify({ state: { tabs: [tab] }, version: 7 }), JSON.stringify({ state: { queries: { s1: [query] } }, version: 7 }), [], {}],
    [
      'damaged records and an active tab that is not among them',
      JSON.stringify({ state: { tabs: [tab, { id: 5 }, null, { ...tab, id: 'tab-2', metadata: undefined }], activeTabId: 'tab-gone', activeInstanceId: 3 }, version: 2 }),
      JSON.stringify({ state: { queries: { s1: [query, { ...query, text: null }], s2: [query], s3: 'x' } }, version: 1 }),
      [tab],
      { s1: [query] },
    ],
  ])('starts from what is usable of %s', async (_case, tabsText, queriesText, tabs, queries) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(TAB_STORAGE_KEY, tabsText);
    localStorage.setItem(SAVED_QUERY_STORAGE_KEY, queriesText);
    await useTabStore.persist.rehydrate();
    await useSavedQueryStore.persist.rehydrate();
    expect(useTabStore.getState().tabs).toEqual(tabs);
    expect(useTabStore.getState().activeTabId).toBeNull();
    expect(useTabStore.getState().activeInstanceId).toBeNull();
    expect(useSavedQueryStore.getState().queries).toEqual(queries);
  });

  it('a DDL tab stored by the first version names its object the current way', async () => {
    const ddlTab = {
      ...tab,
      id: 'tab-3',
      nodeId: 'ddl:s1:constraint:s1:app:orders:positive',
      title: 'DDL: positive',
      type: 'ddl',
      metadata: { serverId: 's1', databaseName: 'sales', schemaName: 'app', tableName: 'orders', ddlKind: 'constraint', objectName: 'positive', objectKind: 'check', detail: 'CHECK (id > 0)' },
    };
    localStorage.setItem(TAB_STORAGE_KEY, JSON.stringify({ state: { tabs: [tab, ddlTab] }, version: 1 }));
    await useTabStore.persist.rehydrate();
    expect(useTabStore.getState().tabs).toEqual([
      tab,
      {
        ...ddlTab,
        metadata: {
          serverId: 's1',
          databaseName: 'sales',
          target: { kind: 'constraint', schemaName: 'app', name: 'positive', tableName: 'orders' },
          knownProperties: [
            { name: 'Kind', value: 'check' },
            { name: 'Definition', value: 'CHECK (id > 0)' },
          ],
        },
      },
    ]);
  });

  it('keeps working in memory when storage refuses the write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const query = useSavedQueryStore.getState().createQuery('s1');
    expect(useSavedQueryStore.getState().getQueriesForInstance('s1')).toEqual([query]);
    useTabStore.getState().openTab(server);
    expect(useTabStore.getState().tabs).toHaveLength(1);
  });
});
