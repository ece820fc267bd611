import { create } from 'zustand';
import { buildConnectionKey, SCHEMA_CACHE_VERSION, type SchemaSnapshot } from '../lib/sql/schemaSnapshot';
import { fetchSchemaSnapshot, type SnapshotProgress } from './fetchSchemaSnapshot';
import { deleteSchemaCacheEntry, readSchemaCacheEntry, writeSchemaCacheEntry } from './schemaSnapshotStorage';
import { useServerStore, type ServerConfig } from './useServerStore';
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
  /** Installs the stored snapshot for the key; false when there is no valid one. */
  loadFromCache: (connectionKey: string) => boolean;
  /**
   * Fetches the shown key's catalog, unless a refresh for that key is already outstanding. The
   * result is stored under the key it was fetched for, and shown only if that key is still shown.
   */
  refreshSchema: () => Promise<void>;
}

const EMPTY_SNAPSHOT: SchemaSnapshot = { schemas: [], tables: {}, columns: {}, functions: [] };

/** The one schema snapshot in memory, shared by every editor, backed by local storage per connection key. */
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

    loadFromCache: (connectionKey) => {
      const entry = readSchemaCacheEntry(connectionKey);
      if (!entry) return false;
      set({
        connectionKey,
        schemas: entry.schemas,
        tables: entry.tables,
        columns: entry.columns,
        functions: entry.functions,
        lastRefreshed: new Date(entry.lastRefreshed),
        progress: null,
        error: null,
      });
      return true;
    },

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
      writeSchemaCacheEntry({
        version: SCHEMA_CACHE_VERSION,
        lastRefreshed: refreshedAt.toISOString(),
        connectionKey,
        ...snapshot,
      });
      endRefresh(connectionKey, { ...snapshot, lastRefreshed: refreshedAt, progress: null, error: null });
    },
  };
});

function serverKey({ host, port, database, username }: ServerConfig): string {
  return buildConnectionKey({ host, port, database, username });
}

// A snapshot whose key no registered server has any more (the server was removed or now points
// elsewhere) is deleted.
useServerStore.subscribe((state, previous) => {
  if (state.servers === previous.servers) return;
  const kept = new Set(state.servers.map(serverKey));
  for (const server of previous.servers) {
    const key = serverKey(server);
    if (!kept.has(key)) deleteSchemaCacheEntry(key);
  }
});

/** The snapshot currently held, for the completion provider. */
export function currentSchemaSnapshot(): SchemaSnapshot {
  const { schemas, tables, columns, functions } = useSchemaCacheStore.getState();
  return { schemas, tables, columns, functions };
}

/** How much of the snapshot held is in, while it is incomplete (null when it is whole). */
export function currentSchemaProgress(): SnapshotProgress | null {
  return useSchemaCacheStore.getState().progress;
}
