// Open workspace tabs (one per tree node) and the last query outcome of each query tab. The tabs
// (order, titles, the active tab) survive a restart under TAB_STORAGE_KEY; query outcomes do not.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { safeJSONStorage } from './safeStorage';
import { restoredTabsOfVersion1 } from './tabRestore';
import type { QueryResult } from '../api';
import { subjectOf, type NodeSubject, type NodeType, type TreeNode } from '../features/explorer';

interface TabFrame {
  id: string;
  nodeId: string;
  title: string;
  icon: string;
  serverId: string;
  /**
   * The database the tab works in when it is not the server's default one: a node's tab opened
   * from another database's tree, or a query tab switched to it. Undefined: the default database.
   */
  database?: string;
  isDirty: boolean;
  closable: boolean;
}

/** A tab opened from a node of one of the types `T`: it keeps the node's type and metadata. */
export type TabOf<T extends NodeType> = { [K in T]: TabFrame & NodeSubject<K> }[T];

export type WorkspaceTab = TabOf<NodeType>;

export interface QueryTabData {
  tabId: string;
  results: QueryResult | null;
  executionTimeMs: number;
  executedAt: number;
  /** The statement whose result this is (what an export of every row runs again). */
  sql?: string;
  error?: string;
  /** The last run was cancelled: nothing of an earlier run is shown in its place. */
  cancelled?: boolean;
}

interface TabStoreState {
  tabs: WorkspaceTab[];
  activeTabId: string | null;
  activeInstanceId: string | null;
  queryData: Record<string, QueryTabData>;
  openTab: (node: TreeNode) => void;
  closeTab: (tabId: string) => void;
  closeTabsForInstance: (serverId: string) => void;
  /** Moves the tab to another database of its server (undefined: the server's default). */
  setTabDatabase: (tabId: string, database: string | undefined) => void;
  setActiveTab: (tabId: string) => void;
  setActiveInstance: (serverId: string) => void;
  reorderTabs: (from: number, to: number) => void;
  setDirty: (tabId: string, isDirty: boolean) => void;
  setQueryResults: (tabId: string, results: QueryResult, executionTimeMs: number, sql?: string) => void;
  setQueryError: (tabId: string, error: string) => void;
  /** The tab's last run was cancelled: the rows of any earlier run go. */
  setQueryCancelled: (tabId: string) => void;
}

// Tab ids come from the clock; a suffix keeps two tabs opened in one millisecond apart.
let lastIdTime = 0;
let sameTimeCount = 0;

function nextTabId(): string {
  const now = Date.now();
  if (now === lastIdTime) {
    sameTimeCount += 1;
    return `tab-${now}-${sameTimeCount}`;
  }
  lastIdTime = now;
  sameTimeCount = 0;
  return `tab-${now}`;
}

function withoutKeys<T>(record: Record<string, T>, keys: string[]): Record<string, T> {
  const copy = { ...record };
  for (const key of keys) delete copy[key];
  return copy;
}

function isTab(value: unknown): value is WorkspaceTab {
  if (typeof value !== 'object' || value === null) return false;
  const tab = value as Record<string, unknown>;
  const metadata = tab.metadata as Record<string, unknown> | null | undefined;
  return (
    ['id', 'nodeId', 'title', 'icon', 'type', 'serverId'].every((key) => typeof tab[key] === 'string') &&
    (tab.database === undefined || typeof tab.database === 'string') &&
    typeof metadata === 'object' &&
    metadata !== null &&
    typeof metadata.serverId === 'string'
  );
}

/** What a stored value contributes: its well-formed tabs, and an active tab only if it is one of them. */
function restoredTabs(persisted: unknown): Partial<PersistedTabs> {
  if (typeof persisted !== 'object' || persisted === null) return {};
  const stored = persisted as Partial<Record<keyof PersistedTabs, unknown>>;
  const tabs = Array.isArray(stored.tabs) ? stored.tabs.filter(isTab) : [];
  const activeTabId = tabs.some((tab) => tab.id === stored.activeTabId) ? (stored.activeTabId as string) : null;
  const activeInstanceId = typeof stored.activeInstanceId === 'string' ? stored.activeInstanceId : null;
  return { tabs, activeTabId, activeInstanceId };
}

function tabFromNode(node: TreeNode): WorkspaceTab {
  const database = node.metadata.databaseName;
  return {
    id: nextTabId(),
    nodeId: node.id,
    title: database === undefined ? node.name : `${node.name} (${database})`,
    icon: node.icon,
    serverId: node.metadata.serverId,
    ...(database === undefined ? {} : { database }),
    isDirty: false,
    closable: true,
    ...subjectOf(node),
  };
}

export const TAB_STORAGE_KEY = 'vantora-tabs';
/** 2: a DDL tab names its object in one `target`. */
export const TAB_STORAGE_VERSION = 2;

type PersistedTabs = Pick<TabStoreState, 'tabs' | 'activeTabId' | 'activeInstanceId'>;

export const useTabStore = create<TabStoreState>()(
  persist(
    (set) => ({
      tabs: [],
      activeTabId: null,
      activeInstanceId: null,
      queryData: {},

      openTab: (node) =>
        set((state) => {
          const existing = state.tabs.find((tab) => tab.nodeId === node.id);
          if (existing) return { activeTabId: existing.id };
          const tab = tabFromNode(node);
          return { tabs: [...state.tabs, tab], activeTabId: tab.id };
        }),

      closeTab: (tabId) =>
        set((state) => {
          const position = state.tabs.findIndex((tab) => tab.id === tabId);
          if (position < 0) return {};
          const tabs = state.tabs.filter((tab) => tab.id !== tabId);
          let activeTabId = state.activeTabId;
          if (activeTabId === tabId) {
            // The right neighbour takes the place, else the left one, else nothing.
            activeTabId = (tabs[position] ?? tabs[position - 1])?.id ?? null;
          }
          return { tabs, activeTabId, queryData: withoutKeys(state.queryData, [tabId]) };
        }),

      closeTabsForInstance: (serverId) =>
        set((state) => {
          const removed = state.tabs.filter((tab) => tab.serverId === serverId).map((tab) => tab.id);
          const tabs = state.tabs.filter((tab) => tab.serverId !== serverId);
          const activeSurvives = tabs.some((tab) => tab.id === state.activeTabId);
          return {
            tabs,
            activeTabId: activeSurvives ? state.activeTabId : (tabs[0]?.id ?? null),
            queryData: withoutKeys(state.queryData, removed),
          };
        }),

      setTabDatabase: (tabId, database) =>
        set((state) => ({
          tabs: state.tabs.map((tab) => {
            if (tab.id !== tabId) return tab;
            const { database: _previous, ...rest } = tab;
            return database === undefined ? rest : { ...rest, database };
          }),
        })),

      setActiveTab: (tabId) => set({ activeTabId: tabId }),

      setActiveInstance: (serverId) => set({ activeInstanceId: serverId }),

      reorderTabs: (from, to) =>
        set((state) => {
          if (from < 0 || from >= state.tabs.length || to < 0 || to >= state.tabs.length) return {};
          const tabs = [...state.tabs];
          const [moved] = tabs.splice(from, 1);
          tabs.splice(to, 0, moved);
          return { tabs };
        }),

      setDirty: (tabId, isDirty) =>
        set((state) => ({ tabs: state.tabs.map((tab) => (tab.id === tabId ? { ...tab, isDirty } : tab)) })),

      setQueryResults: (tabId, results, executionTimeMs, sql) =>
        set((state) => ({
          queryData: { ...state.queryData, [tabId]: { tabId, results, executionTimeMs, executedAt: Date.now(), sql } },
        })),

      setQueryError: (tabId, error) =>
        set((state) => {
          const previous = state.queryData[tabId];
          return {
            queryData: {
              ...state.queryData,
              [tabId]: {
                tabId,
                results: null,
                executionTimeMs: previous?.executionTimeMs ?? 0,
                executedAt: previous?.executedAt ?? 0,
                error,
              },
            },
          };
        }),

      setQueryCancelled: (tabId) =>
        set((state) => ({
          queryData: {
            ...state.queryData,
            [tabId]: { tabId, results: null, executionTimeMs: 0, executedAt: Date.now(), cancelled: true },
          },
        })),
    }),
    {
      name: TAB_STORAGE_KEY,
      version: TAB_STORAGE_VERSION,
      storage: safeJSONStorage<PersistedTabs>(),
      partialize: (state): PersistedTabs => ({
        tabs: state.tabs,
        activeTabId: state.activeTabId,
        activeInstanceId: state.activeInstanceId,
      }),
      // What a migration gives is checked tab by tab in merge, like what was stored.
      migrate: (persisted, version) => (version === 1 ? restoredTabsOfVersion1(persisted) : {}) as PersistedTabs,
      merge: (persisted, current) => ({ ...current, ...restoredTabs(persisted) }),
    },
  ),
);
