import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { safeJSONStorage } from './safeStorage';

export const MAX_HISTORY_ENTRIES = 50;
export const QUERY_HISTORY_STORAGE_KEY = 'vantora-queries';

/** "success" for a completed run, "error", "cancelled", or another status the core reported. */
export type QueryHistoryStatus = 'success' | 'error' | 'cancelled' | (string & {});

export interface QueryHistoryEntry {
  id: string;
  /** The statement, trimmed. */
  sql: string;
  /** ISO 8601 time at which the run ended. */
  executedAt: string;
  durationMs: number;
  serverId: string;
  database: string;
  status: QueryHistoryStatus;
  rowCount?: number;
  errorMessage?: string;
  /** Set for an Explain or Explain Analyze of `sql`; absent for a plain run. */
  kind?: 'explain' | 'explain-analyze';
}

interface QueryHistoryState {
  /** Newest first, across all servers. */
  history: QueryHistoryEntry[];
  addEntry: (entry: Omit<QueryHistoryEntry, 'id'>) => void;
  removeEntry: (id: string) => void;
  /** Clears one server's entries, or, without a server id, every entry. */
  clearHistory: (serverId?: string) => void;
  getHistoryForServer: (serverId: string) => QueryHistoryEntry[];
}

export const useQueryHistoryStore = create<QueryHistoryState>()(
  persist(
    (set, get) => ({
      history: [],
      addEntry: (entry) =>
        set((state) => ({
          history: [{ id: crypto.randomUUID(), ...entry }, ...state.history].slice(0, MAX_HISTORY_ENTRIES),
        })),
      removeEntry: (id) => set((state) => ({ history: state.history.filter((entry) => entry.id !== id) })),
      clearHistory: (serverId) =>
        set((state) => ({ history: serverId === undefined ? [] : state.history.filter((entry) => entry.serverId !== serverId) })),
      getHistoryForServer: (serverId) => get().history.filter((entry) => entry.serverId === serverId),
    }),
    {
      name: QUERY_HISTORY_STORAGE_KEY,
      version: 0,
      storage: safeJSONStorage(),
      partialize: (state) => ({ history: state.history }),
      // A stored value of the wrong shape counts as no history.
      merge: (persisted, current) => {
        const history = (persisted as { history?: unknown } | undefined)?.history;
        return { ...current, history: Array.isArray(history) ? (history as QueryHistoryEntry[]) : [] };
      },
    },
  ),
);
