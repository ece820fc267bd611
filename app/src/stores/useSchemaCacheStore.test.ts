import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CatalogSnapshotResponse, SnapshotRelation } from '../api/types';
import { installFakeBridge } from '../test-utils';
import { SCHEMA_CACHE_PREFIX, type SchemaCacheEntry } from '../lib/sql/schemaSnapshot';
import { activityLogStore } from './activityLogStore';
import { readSchemaCacheEntry, SCHEMA_CACHE_BUDGET, writeSchemaCacheEntry } from './schemaSnapshotStorage';
import { COLUMN_CHUNK } from './fetchSchemaSnapshot';
import { useSchemaCacheStore } from './useSchemaCacheStore';
import { useServerStore } from './useServerStore';

interface SnapshotProgressLike {
  loadedTables: number;
  totalTables: number;
  tables: number;
  columns: number;
}

const initialState = useSchemaCacheStore.getState();
beforeEach(() => useSchemaCacheStore.setState(initialState, true));

const KEY = 'alice@db.local:5432:shop';
const store = () => useSchemaCacheStore.getState();

function storedEntry(overrides: Partial<SchemaCacheEntry> = {}): SchemaCacheEntry {
  return {
    version: 2,
    lastRefreshed: '2026-01-02T03:04:05.678Z',
    connectionKey: KEY,
    schemas: ['public'],
    tables: { public: [{ schemaName: 'public', tableName: 'cached', tableType: 'table' }] },
    columns: { 'public.cached': [] },
    functions: [],
    ...overrides,
  };
}

const relation = (schemaName: string, name: string, kind: SnapshotRelation['kind'] = 'table'): SnapshotRelation => ({
  schemaName,
  name,
  kind,
  columns: [{ name: `${name}_id`, dataType: 'integer', isNullable: false, isPrimaryKey: true }],
});

/** A small catalog: two schemas, a table and a view, one function with two declared arguments. */
function catalog(relations = [relation('public', 'users'), relation('pg_catalog', 'pg_class'), relation('public', 'active_users', 'view')]): CatalogSnapshotResponse {
  return {
    fingerprint: '1:2:3',
    schemas: ['public', 'pg_catalog'],
    relations,
    functions: [{ schemaName: 'public', functionName: 'f', arguments: 'a integer, b text', returnType: 'void', language: 'sql' }],
  };
}

function catalogBridge() {
  return installFakeBridge({ db_catalog_snapshot: () => catalog() });
}

describe('useSchemaCacheStore', () => {
  it('loads a stored version-2 entry and keeps the server id', () => {
    localStorage.setItem(SCHEMA_CACHE_PREFIX + KEY, JSON.stringify(storedEntry()));
    store().setConnectionKey(KEY, 'server-1');
    expect(store().loadFromCache(KEY)).toBe(true);
    expect(store()).toMatchObject({ connectionKey: KEY, serverId: 'server-1', schemas: ['public'], error: null });
    expect(store().lastRefreshed?.toISOString()).toBe('2026-01-02T03:04:05.678Z');
  });

  it.each([
    ['no entry', null, null],
    ['unparseable JSON (the item stays)', '{not json', '{not json'],
    ['version 1 (the item is removed)', JSON.stringify(storedEntry({ version: 1 })), null],
  ])('treats %s as absent', (_, stored, storedAfterwards) => {
    if (stored !== null) localStorage.setItem(SCHEMA_CACHE_PREFIX + KEY, stored);
    expect(store().loadFromCache(KEY)).toBe(false);
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)).toBe(storedAfterwards);
    expect(store().schemas).toEqual([]);
  });

  it('refreshes the whole catalog in one call, views among the tables, and stores it', async () => {
    const bridge = catalogBridge();
    store().setConnectionKey(KEY, 'server-1', 'shop');
    await store().refreshSchema();

    expect(bridge.calls).toEqual([{ cmd: 'db_catalog_snapshot', args: { serverId: 'server-1', database: 'shop' } }]);
    const stored = JSON.parse(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)!) as SchemaCacheEntry;
    expect(stored).toMatchObject({
      version: 2,
      connectionKey: KEY,
      schemas: ['public', 'pg_catalog'],
      tables: {
        public: [
          { schemaName: 'public', tableName: 'users', tableType: 'table' },
          { schemaName: 'public', tableName: 'active_users', tableType: 'view' },
        ],
        pg_catalog: [{ schemaName: 'pg_catalog', tableName: 'pg_class', tableType: 'table' }],
      },
      columns: {
        'public.users': [{ columnName: 'users_id', dataType: 'integer', isNullable: false, isPrimaryKey: true }],
        'public.active_users': [{ columnName: 'active_users_id', dataType: 'integer', isNullable: false, isPrimaryKey: true }],
      },
      functions: [{ schemaName: 'public', functionName: 'f', argumentTypes: ['a integer', 'b text'], returnType: 'void', isAggregate: false }],
    });
    expect(store()).toMatchObject({ isLoading: false, error: null, schemas: ['public', 'pg_catalog'] });
    expect(store().lastRefreshed?.toISOString()).toBe(stored.lastRefreshed);
  });

  it('abandons a refresh when a call fails, keeping the snapshot held and writing nothing', async () => {
    const stored = JSON.stringify(storedEntry());
    localStorage.setItem(SCHEMA_CACHE_PREFIX + KEY, stored);
    store().setConnectionKey(KEY, 'server-1');
    store().loadFromCache(KEY);
    const bridge = catalogBridge();
    bridge.on('db_catalog_snapshot', () => {
      throw 'Query failed: connection closed';
    });
    await store().refreshSchema();

    expect(store()).toMatchObject({ isLoading: false, error: 'Failed to refresh schema', schemas: ['public'], progress: null });
    expect(store().tables.public[0].tableName).toBe('cached');
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)).toBe(stored);
  });

  it('shows a first load as it is taken in: every table at once, then the columns a chunk at a time, yielding between', async () => {
    const tableCount = COLUMN_CHUNK * 2 + 3;
    installFakeBridge({ db_catalog_snapshot: () => catalog(Array.from({ length: tableCount }, (_, i) => relation('public', `t${i}`))) });
    store().setConnectionKey(KEY, 'server-1');
    const seen: Array<SnapshotProgressLike> = [];
    const stop = useSchemaCacheStore.subscribe((state) => {
      if (state.progress) seen.push({ ...state.progress, tables: state.tables.public?.length ?? 0, columns: Object.keys(state.columns).length });
    });
    // A timer set when the tables are in runs before the last chunk: the page had the thread.
    let timerRanAt: number | null = null;
    const stopTimer = useSchemaCacheStore.subscribe((state) => {
      if (state.progress?.totalTables === tableCount && state.progress.loadedTables === 0) setTimeout(() => (timerRanAt = store().progress?.loadedTables ?? -1), 0);
    });
    await store().refreshSchema();
    stop();
    stopTimer();
    expect(seen.filter((p) => p.totalTables > 0)).toEqual([
      { loadedTables: 0, totalTables: tableCount, tables: tableCount, columns: 0 },
      { loadedTables: COLUMN_CHUNK, totalTables: tableCount, tables: tableCount, columns: COLUMN_CHUNK },
      { loadedTables: COLUMN_CHUNK * 2, totalTables: tableCount, tables: tableCount, columns: COLUMN_CHUNK * 2 },
      { loadedTables: tableCount, totalTables: tableCount, tables: tableCount, columns: tableCount },
    ]);
    expect(timerRanAt).not.toBeNull();
    expect(timerRanAt).toBeLessThan(tableCount);
    expect(store()).toMatchObject({ progress: null, isLoading: false });
    expect(Object.keys(store().columns)).toHaveLength(tableCount);
  });

  it('keeps a held snapshot whole while a refresh runs, and a first load that fails shows nothing', async () => {
    localStorage.setItem(SCHEMA_CACHE_PREFIX + KEY, JSON.stringify(storedEntry()));
    store().setConnectionKey(KEY, 'server-1');
    store().loadFromCache(KEY);
    const bridge = catalogBridge();
    let release: () => void = () => {};
    bridge.on('db_catalog_snapshot', () => new Promise((resolve) => (release = () => resolve(catalog()))));
    const refresh = store().refreshSchema();
    await vi.waitFor(() => expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(1));
    expect(store()).toMatchObject({ schemas: ['public'], progress: null, isLoading: true });
    release();
    await refresh;
    expect(store().schemas).toEqual(['public', 'pg_catalog']);

    useSchemaCacheStore.setState(initialState, true);
    localStorage.clear();
    bridge.on('db_catalog_snapshot', () => {
      throw 'Connection lost: server closed the connection';
    });
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    expect(store()).toMatchObject({ schemas: [], progress: null, error: 'Failed to refresh schema' });
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)).toBeNull();
  });

  it('never shows one server\'s catalog for another: a refresh that ends late is only stored', async () => {
    localStorage.setItem(SCHEMA_CACHE_PREFIX + 'b@h:5432:b', JSON.stringify(storedEntry({ connectionKey: 'b@h:5432:b', schemas: ['b_schema'] })));
    const bridge = catalogBridge();
    let release: () => void = () => {};
    bridge.on('db_catalog_snapshot', () => new Promise((resolve) => (release = () => resolve(catalog()))));

    store().setConnectionKey(KEY, 'server-a');
    const refreshA = store().refreshSchema();
    void store().refreshSchema(); // a second editor of server A mounts meanwhile
    await vi.waitFor(() => expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(1));

    // The user switches to server B's editor before A's refresh ends.
    store().setConnectionKey('b@h:5432:b', 'server-b');
    expect(store()).toMatchObject({ schemas: [], isLoading: false });
    store().loadFromCache('b@h:5432:b');
    release();
    await refreshA;

    expect(store()).toMatchObject({ connectionKey: 'b@h:5432:b', schemas: ['b_schema'], isLoading: false });
    expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)!).schemas).toEqual(['public', 'pg_catalog']);
  });

  it('deletes the snapshot of a removed server, unless another server shares its key', () => {
    const server = { name: 's', host: 'db.local', port: 5432, username: 'alice', database: 'shop', sslMode: 'prefer' as const };
    const first = useServerStore.getState().addServer(server);
    const second = useServerStore.getState().addServer(server);
    localStorage.setItem(SCHEMA_CACHE_PREFIX + KEY, JSON.stringify(storedEntry()));
    useServerStore.getState().removeServer(first);
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)).not.toBeNull();
    useServerStore.getState().updateServer(second, { database: 'elsewhere' });
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + KEY)).toBeNull();
  });

  it('refuses to refresh without a key and server id', async () => {
    installFakeBridge();
    await store().refreshSchema();
    expect(store().error).toBe('No connection key or serverId set');
  });

  it('keeps the snapshot in memory when storage is full, and says so in the activity log', async () => {
    catalogBridge();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    expect(store().schemas).toEqual(['public', 'pg_catalog']);
    expect(activityLogStore.getState().entries.map((entry) => entry.message)).toEqual([
      `Local storage is full: "${SCHEMA_CACHE_PREFIX}${KEY}" was not saved`,
    ]);
  });
});

describe('stored schema snapshots', () => {
  const entryOfSize = (connectionKey: string, lastRefreshed: string, filler: number) =>
    storedEntry({ connectionKey, lastRefreshed, schemas: ['x'.repeat(filler)] });

  it('evicts the oldest snapshots to keep all of them within the budget', () => {
    const third = Math.floor(SCHEMA_CACHE_BUDGET / 3);
    expect(writeSchemaCacheEntry(entryOfSize('old', '2026-01-01T00:00:00Z', third))).toBe(true);
    expect(writeSchemaCacheEntry(entryOfSize('mid', '2026-01-02T00:00:00Z', third))).toBe(true);
    expect(writeSchemaCacheEntry(entryOfSize('new', '2026-01-03T00:00:00Z', third))).toBe(true);
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + 'old')).toBeNull();
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + 'mid')).not.toBeNull();
    // Rewriting a key replaces it without counting its old copy.
    expect(writeSchemaCacheEntry(entryOfSize('new', '2026-01-04T00:00:00Z', third))).toBe(true);
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + 'mid')).not.toBeNull();
  });

  it('does not store a snapshot larger than the whole budget', () => {
    writeSchemaCacheEntry(entryOfSize('big', '2026-01-01T00:00:00Z', 10));
    expect(writeSchemaCacheEntry(entryOfSize('big', '2026-01-02T00:00:00Z', SCHEMA_CACHE_BUDGET))).toBe(false);
    expect(localStorage.getItem(SCHEMA_CACHE_PREFIX + 'big')).toBeNull();
    expect(readSchemaCacheEntry('big')).toBeNull();
  });
});
