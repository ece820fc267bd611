import { create } from 'zustand';
import { LEGACY_SCHEMA_CACHE_PREFIX, type SchemaSnapshot } from '../lib/sql/schemaSnapshot';
import { fetchSchemaSnapshot, type SnapshotProgress } from './fetchSchemaSnapshot';
import { ownErrorText } from '../lib/failureReason';

export interface SchemaCacheState extends SchemaSnapshot {
  /** A refresh runs for the shown key. */
  isLoading: boolean;
  /** Keys with a refresh outstanding (at most one each). */
  refreshingKeys: string[];
  lastRefreshed: Date | null;
  /**
   * Set while the snapshot held is incomplete: a first load is still fetching columns (the
   * tables are all in), or it failed on the way. Completion then says that it is partial.
   */
  progress: SnapshotProgress | null;
  error: string | null;
  connectionKey: string | null;
  serverId: string | null;
  /** The database of the server the key names (undefined: the server's default). */
  database?: string;
  /**
   * Shows another key's snapshot: the one held so far is dropped, never shown for the new key.
   * The key names the database too, so each database of a server has its own snapshot.
   */
  setConnectionKey: (connectionKey: string, serverId: string, database?: string) => void;
  /**
   * Fetches the shown key's catalog, unless a refresh for that key is already outstanding; the
   * core answers at once from its own copy while the catalog is unchanged. The result is shown
   * only if the key it was fetched for is still shown.
   */
  refreshSchema: () => Promise<void>;
}

const EMPTY_SNAPSHOT: SchemaSnapshot = { schemas: [], tables: {}, columns: {}, functions: [] };

/** The one schema snapshot in memory, shared by every editor; the core keeps a copy per server, database and user. */
export const useSchemaCacheStore = create<SchemaCacheState>()((set, get) => {
  const endRefresh = (connectionKey: string, shown: Partial<SchemaCacheState>) =>
    set((state) => ({
      refreshingKeys: state.refreshingKeys.filter((key) => key !== connectionKey),
      ...(state.connectionKey === connectionKey ? { ...shown, isLoading: false } : {}),
    }));

  return {
    ...EMPTY_SNAPSHOT,
    isLoading: false,
    refreshingKeys: [],
    lastRefreshed: null,
    progress: null,
    error: null,
    connectionKey: null,
    serverId: null,

    setConnectionKey: (connectionKey, serverId, database) =>
      set((state) =>
        state.connectionKey === connectionKey
          ? { serverId, database }
          : {
              ...EMPTY_SNAPSHOT,
              connectionKey,
              serverId,
              database,
              lastRefreshed: null,
              progress: null,
              error: null,
              isLoading: state.refreshingKeys.includes(connectionKey),
            },
      ),

    refreshSchema: async () => {
      // A refresh keeps the key and server it started with, even if another editor changes them meanwhile.
      const { connectionKey, serverId, database, refreshingKeys } = get();
      if (!connectionKey || !serverId) {
        set({ error: 'No connection key or serverId set' });
        return;
      }
      if (refreshingKeys.includes(connectionKey)) return;
      set((state) => ({ refreshingKeys: [...state.refreshingKeys, connectionKey], isLoading: true, error: null }));
      // A first load shows what it has fetched so far; a refresh over a snapshot keeps showing
      // the old one whole until the new one is complete.
      const firstLoad = get().lastRefreshed === null && get().schemas.length === 0;
      if (firstLoad) set({ progress: { loadedTables: 0, totalTables: 0 } });
      const showPartial = (partial: SchemaSnapshot, progress: SnapshotProgress) =>
        set((state) => (firstLoad && state.connectionKey === connectionKey ? { ...partial, progress } : {}));
      let snapshot: SchemaSnapshot;
      try {
        snapshot = await fetchSchemaSnapshot(serverId, showPartial, database);
      } catch (failure) {
        // A first load that got its tables stays marked partial; one that got nothing is not.
        const held = get().progress;
        endRefresh(connectionKey, {
          error: ownErrorText(failure) ?? 'Failed to refresh schema',
          progress: held && held.totalTables > 0 ? held : null,
        });
        return;
      }
      const refreshedAt = new Date();
      endRefresh(connectionKey, { ...snapshot, lastRefreshed: refreshedAt, progress: null, error: null });
    },
  };
});

/**
 * Removes the snapshots an earlier version kept in local storage: the core keeps them in a file
 * of its own now.
 */
export function removeStoredSnapshots(storage: Storage = localStorage) {
  try {
    const keys = Array.from({ length: storage.length }, (_, i) => storage.key(i)).filter((key) => key?.startsWith(LEGACY_SCHEMA_CACHE_PREFIX));
    for (const key of keys) if (key) storage.removeItem(key);
  } catch {
    // Storage the page may not use has nothing of ours to remove.
  }
}

removeStoredSnapshots();

/** The snapshot currently held, for the completion provider. */
export function currentSchemaSnapshot(): SchemaSnapshot {
  const { schemas, tables, columns, functions } = useSchemaCacheStore.getState();
  return { schemas, tables, columns, functions };
}

/** How much of the snapshot held is in, while it is incomplete (null when it is whole). */
export function currentSchemaProgress(): SnapshotProgress | null {
  return useSchemaCacheStore.getState().progress;
}
