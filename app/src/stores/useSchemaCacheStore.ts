import { create } from 'zustand';
import { LEGACY_SCHEMA_CACHE_PREFIX, type SchemaSnapshot } from '../lib/sql/schemaSnapshot';
import { fetchSchemaSnapshot, type FetchedSnapshot, type SnapshotProgress } from './fetchSchemaSnapshot';
import { ownErrorText } from '../lib/failureReason';

/** A whole snapshot of a key not shown, kept so that going back to its database shows it at once. */
interface HeldSnapshot extends FetchedSnapshot {
  connectionKey: string;
  refreshedAt: Date;
}

/** How many keys not shown keep their snapshot (the most recently shown ones). */
export const HELD_SNAPSHOTS = 4;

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
  /** The catalog's fingerprint when the snapshot shown was taken (null while none is whole). */
  fingerprint: string | null;
  /** Whole snapshots of other keys, most recently shown first. */
  held: HeldSnapshot[];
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
   * core answers with the fingerprint alone while the catalog is the one of the snapshot shown
   * (which is then kept, with completion's index of it), and from its own copy while the
   * catalog is unchanged since it last read it. The result is shown if the key it was fetched
   * for is still shown, and held otherwise.
   */
  refreshSchema: () => Promise<void>;
}

const EMPTY_SNAPSHOT: SchemaSnapshot = { schemas: [], tables: {}, columns: {}, functions: [] };

/** `held` with `entry` first and without any other entry of its key, cut to HELD_SNAPSHOTS. */
function holding(held: HeldSnapshot[], entry: HeldSnapshot): HeldSnapshot[] {
  return [entry, ...held.filter((other) => other.connectionKey !== entry.connectionKey)].slice(0, HELD_SNAPSHOTS);
}

/** The shown snapshot as a held one, when it is whole. */
function heldFromShown(state: SchemaCacheState): HeldSnapshot | null {
  const { connectionKey, fingerprint, lastRefreshed, progress, schemas, tables, columns, functions } = state;
  if (!connectionKey || fingerprint === null || lastRefreshed === null || progress !== null) return null;
  return { connectionKey, fingerprint, refreshedAt: lastRefreshed, snapshot: { schemas, tables, columns, functions } };
}

/**
 * The schema snapshot shown, shared by every editor, and whole snapshots of the last few other
 * keys; the core keeps a copy per server, database and user on disk.
 */
export const useSchemaCacheStore = create<SchemaCacheState>()((set, get) => {
  const endRefresh = (connectionKey: string, shown: Partial<SchemaCacheState>, fetched?: FetchedSnapshot) =>
    set((state) => {
      const refreshingKeys = state.refreshingKeys.filter((key) => key !== connectionKey);
      if (state.connectionKey === connectionKey) return { refreshingKeys, ...shown, isLoading: false };
      // The user went on to another database meanwhile: keep this one for when they come back.
      if (!fetched) return { refreshingKeys };
      return { refreshingKeys, held: holding(state.held, { connectionKey, ...fetched, refreshedAt: new Date() }) };
    });

  return {
    ...EMPTY_SNAPSHOT,
    isLoading: false,
    refreshingKeys: [],
    lastRefreshed: null,
    progress: null,
    error: null,
    connectionKey: null,
    fingerprint: null,
    held: [],
    serverId: null,

    setConnectionKey: (connectionKey, serverId, database) =>
      set((state) => {
        if (state.connectionKey === connectionKey) return { serverId, database };
        const leaving = heldFromShown(state);
        const held = leaving ? holding(state.held, leaving) : state.held;
        const kept = held.find((entry) => entry.connectionKey === connectionKey);
        return {
          ...(kept?.snapshot ?? EMPTY_SNAPSHOT),
          connectionKey,
          fingerprint: kept?.fingerprint ?? null,
          held: held.filter((entry) => entry !== kept),
          serverId,
          database,
          lastRefreshed: kept?.refreshedAt ?? null,
          progress: null,
          error: null,
          isLoading: state.refreshingKeys.includes(connectionKey),
        };
      }),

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
      const known = get().progress === null ? (get().fingerprint ?? undefined) : undefined;
      let fetched: FetchedSnapshot | null;
      try {
        fetched = await fetchSchemaSnapshot(serverId, showPartial, database, known);
      } catch (failure) {
        // A first load that got its tables stays marked partial; one that got nothing is not.
        const held = get().progress;
        endRefresh(connectionKey, {
          error: ownErrorText(failure) ?? 'Failed to refresh schema',
          progress: held && held.totalTables > 0 ? held : null,
        });
        return;
      }
      const lastRefreshed = new Date();
      if (!fetched) {
        endRefresh(connectionKey, { lastRefreshed, error: null });
        return;
      }
      endRefresh(connectionKey, { ...fetched.snapshot, fingerprint: fetched.fingerprint, lastRefreshed, progress: null, error: null }, fetched);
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
