// Up to ten named SQL texts per server. They survive a restart under SAVED_QUERY_STORAGE_KEY,
// written on every change (the editor already waits 300 ms after typing before it writes).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { safeJSONStorage } from './safeStorage';

export const MAX_QUERIES_PER_INSTANCE = 10;
export const SAVED_QUERY_STORAGE_KEY = 'vantora-saved-queries';
export const SAVED_QUERY_STORAGE_VERSION = 1;

export interface SavedQuery {
  id: string;
  serverId: string;
  name: string;
  text: string;
  createdAt: number;
  lastModifiedAt: number;
}

interface SavedQueryStoreState {
  queries: Record<string, SavedQuery[]>;
  maxQueriesPerInstance: number;
  createQuery: (serverId: string) => SavedQuery | null;
  deleteQuery: (serverId: string, queryId: string) => void;
  renameQuery: (serverId: string, queryId: string, name: string) => void;
  updateQueryText: (serverId: string, queryId: string, text: string) => void;
  getQueriesForInstance: (serverId: string) => SavedQuery[];
  canCreateQuery: (serverId: string) => boolean;
  getQuery: (serverId: string, queryId: string) => SavedQuery | undefined;
}

const NUMBERED_NAME = /^Query (\d+)$/;
const NO_QUERIES: SavedQuery[] = [];

/** "Query " + one more than the highest positive number in use; gaps are not filled. */
export function nextQueryName(existing: readonly SavedQuery[]): string {
  let highest = 0;
  for (const query of existing) {
    const match = NUMBERED_NAME.exec(query.name);
    if (match) highest = Math.max(highest, Number(match[1]));
  }
  return `Query ${highest + 1}`;
}

function newQueryId(now: number): string {
  return `q-${now}-${Math.random().toString(36).slice(2, 8)}`;
}

function isSavedQuery(value: unknown): value is SavedQuery {
  if (typeof value !== 'object' || value === null) return false;
  const query = value as Record<string, unknown>;
  return (
    ['id', 'serverId', 'name', 'text'].every((key) => typeof query[key] === 'string') &&
    typeof query.createdAt === 'number' &&
    typeof query.lastModifiedAt === 'number'
  );
}

/** The well-formed queries of a stored value, per server, at most the maximum each. */
function restoredQueries(persisted: unknown): Record<string, SavedQuery[]> {
  const stored = (persisted as { queries?: unknown } | null)?.queries;
  if (typeof stored !== 'object' || stored === null) return {};
  const queries: Record<string, SavedQuery[]> = {};
  for (const [serverId, list] of Object.entries(stored)) {
    if (!Array.isArray(list)) continue;
    const valid = list.filter((query) => isSavedQuery(query) && query.serverId === serverId);
    if (valid.length > 0) queries[serverId] = valid.slice(0, MAX_QUERIES_PER_INSTANCE);
  }
  return queries;
}

const createSavedQueryState = (
  set: (partial: (state: SavedQueryStoreState) => Partial<SavedQueryStoreState>) => void,
  get: () => SavedQueryStoreState,
): SavedQueryStoreState => {
  const updateQuery = (serverId: string, queryId: string, changes: Partial<SavedQuery>) =>
    set((state) => ({
      queries: {
        ...state.queries,
        [serverId]: (state.queries[serverId] ?? []).map((query) =>
          query.id === queryId ? { ...query, ...changes, lastModifiedAt: Date.now() } : query,
        ),
      },
    }));

  return {
    queries: {},
    maxQueriesPerInstance: MAX_QUERIES_PER_INSTANCE,

    createQuery: (serverId) => {
      if (!get().canCreateQuery(serverId)) return null;
      const existing = get().getQueriesForInstance(serverId);
      const now = Date.now();
      const query: SavedQuery = {
        id: newQueryId(now),
        serverId,
        name: nextQueryName(existing),
        text: '',
        createdAt: now,
        lastModifiedAt: now,
      };
      set((state) => ({ queries: { ...state.queries, [serverId]: [...existing, query] } }));
      return query;
    },

    deleteQuery: (serverId, queryId) =>
      set((state) => ({
        queries: {
          ...state.queries,
          [serverId]: (state.queries[serverId] ?? []).filter((query) => query.id !== queryId),
        },
      })),

    renameQuery: (serverId, queryId, name) => updateQuery(serverId, queryId, { name }),

    updateQueryText: (serverId, queryId, text) => updateQuery(serverId, queryId, { text }),

    getQueriesForInstance: (serverId) => get().queries[serverId] ?? NO_QUERIES,

    canCreateQuery: (serverId) => get().getQueriesForInstance(serverId).length < get().maxQueriesPerInstance,

    getQuery: (serverId, queryId) => get().getQueriesForInstance(serverId).find((query) => query.id === queryId),
  };
};

export const useSavedQueryStore = create<SavedQueryStoreState>()(
  persist(createSavedQueryState, {
    name: SAVED_QUERY_STORAGE_KEY,
    version: SAVED_QUERY_STORAGE_VERSION,
    storage: safeJSONStorage<Pick<SavedQueryStoreState, 'queries'>>(),
    partialize: (state) => ({ queries: state.queries }),
    merge: (persisted, current) => ({ ...current, queries: restoredQueries(persisted) }),
  }),
);
