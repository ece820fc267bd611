import { describe, expect, it, vi } from 'vitest';
import { createTableNode, type TreeNode } from '../features/explorer';
import { useTabStore } from './useTabStore';

const tabs = () => useTabStore.getState();

function tableNode(name: string, serverId = 's1'): TreeNode {
  return createTableNode(serverId, {
    schemaName: 'public',
    tableName: name,
    estimatedRowCount: 0,
    sizeBytes: 0,
    hasOid: false,
    primaryKeyColumns: [],
  });
}

function open(...names: string[]): string[] {
  for (const name of names) tabs().openTab(tableNode(name));
  return tabs().tabs.map((tab) => tab.id);
}

const titles = () => tabs().tabs.map((tab) => tab.title);
const activeTitle = () => tabs().tabs.find((tab) => tab.id === tabs().activeTabId)?.title ?? null;

describe('useTabStore', () => {
  it('builds a tab from the node and opens a node only once', () => {
    const node = tableNode('a:b');
    tabs().openTab(node);
    tabs().openTab(tableNode('other'));
    tabs().openTab({ ...node, name: 'renamed' });
    expect(titles()).toEqual(['a:b', 'other']);
    expect(activeTitle()).toBe('a:b');
    expect(tabs().tabs[0]).toMatchObject({
      nodeId: 'table:s1:public:a:b',
      type: 'table',
      icon: 'table',
      serverId: 's1',
      isDirty: false,
      closable: true,
      metadata: { schemaName: 'public', tableName: 'a:b' },
    });
  });

  it('keeps ids unique for tabs opened within one millisecond', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    const ids = open('a', 'b', 'c');
    expect(new Set(ids).size).toBe(3);
    expect(ids.every((id) => id.startsWith('tab-1700000000000'))).toBe(true);
  });

  it.each([
    ['the active last tab: the new last one', 'c', 'c', 'b'],
    ['the active first tab: the former second one', 'a', 'a', 'b'],
    ['the active middle tab: the right neighbour', 'b', 'b', 'c'],
    ['an inactive tab: the active one stays', 'a', 'c', 'a'],
  ])('closing %s', (_case, active, closed, expected) => {
    const ids = open('a', 'b', 'c');
    const idOf = (name: string) => ids[['a', 'b', 'c'].indexOf(name)];
    tabs().setActiveTab(idOf(active));
    tabs().closeTab(idOf(closed));
    expect(activeTitle()).toBe(expected);
  });

  it('leaves no active tab after closing the only one, and ignores unknown ids', () => {
    const [id] = open('a');
    tabs().closeTab('tab-nope');
    expect(titles()).toEqual(['a']);
    tabs().closeTab(id);
    expect(tabs().tabs).toEqual([]);
    expect(tabs().activeTabId).toBeNull();
  });

  it.each([
    [2, 0, ['c', 'a', 'b']],
    [0, 2, ['b', 'c', 'a']],
    [1, 1, ['a', 'b', 'c']],
    [0, 5, ['a', 'b', 'c']],
  ])('moves the tab at %i to %i', (from, to, expected) => {
    open('a', 'b', 'c');
    tabs().reorderTabs(from, to);
    expect(titles()).toEqual(expected);
  });

  it('closes a server’s tabs and their results', () => {
    tabs().openTab(tableNode('a', 's1'));
    tabs().openTab(tableNode('b', 's2'));
    tabs().openTab(tableNode('c', 's1'));
    const [a, b] = tabs().tabs.map((tab) => tab.id);
    tabs().setQueryError(a, 'x');
    tabs().closeTabsForInstance('s1');
    expect(titles()).toEqual(['b']);
    expect(tabs().activeTabId).toBe(b);
    expect(tabs().queryData).toEqual({});
  });

  it('shows whichever of result and error was stored last', () => {
    const [id] = open('a');
    const result = { executionId: 'e', columns: [], rows: [], hasMore: false };
    tabs().setQueryError(id, 'first');
    tabs().setQueryResults(id, result, 12);
    expect(tabs().queryData[id]).toEqual({ tabId: id, results: result, executionTimeMs: 12, executedAt: expect.any(Number) });
    tabs().setQueryError(id, 'second');
    expect(tabs().queryData[id]).toMatchObject({ results: null, executionTimeMs: 12, error: 'second' });
  });
});
