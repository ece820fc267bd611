import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CatalogSnapshotResponse, SnapshotRelation } from '../api/types';
import { installFakeBridge } from '../test-utils';
import { LEGACY_SCHEMA_CACHE_PREFIX } from '../lib/sql/schemaSnapshot';
import { COLUMN_CHUNK } from './fetchSchemaSnapshot';
import { HELD_SNAPSHOTS, removeStoredSnapshots, useSchemaCacheStore } from './useSchemaCacheStore';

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
  it('refreshes the whole catalog in one call, views among the tables, and stores it', async () => {
    const bridge = catalogBridge();
    store().setConnectionKey(KEY, 'server-1', 'shop');
    await store().refreshSchema();

    expect(bridge.calls).toEqual([{ cmd: 'db_catalog_snapshot', args: { serverId: 'server-1', database: 'shop' } }]);
    expect(store()).toMatchObject({
      connectionKey: KEY,
      serverId: 'server-1',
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
    expect(store()).toMatchObject({ isLoading: false, error: null, progress: null });
    expect(store().lastRefreshed).not.toBeNull();
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it('abandons a refresh when the call fails, keeping the snapshot held', async () => {
    const bridge = catalogBridge();
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    bridge.on('db_catalog_snapshot', () => {
      throw 'Query failed: connection closed';
    });
    await store().refreshSchema();
    expect(store()).toMatchObject({ isLoading: false, error: 'Failed to refresh schema', schemas: ['public', 'pg_catalog'], progress: null });
    expect(store().tables.public[0].tableName).toBe('users');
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
    const bridge = installFakeBridge({ db_catalog_snapshot: () => ({ ...catalog(), schemas: ['public'] }) });
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    let release: () => void = () => {};
    bridge.on('db_catalog_snapshot', () => new Promise((resolve) => (release = () => resolve(catalog()))));
    const refresh = store().refreshSchema();
    await vi.waitFor(() => expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(2));
    expect(store()).toMatchObject({ schemas: ['public'], progress: null, isLoading: true });
    release();
    await refresh;
    expect(store().schemas).toEqual(['public', 'pg_catalog']);

    useSchemaCacheStore.setState(initialState, true);
    bridge.on('db_catalog_snapshot', () => {
      throw 'Connection lost: server closed the connection';
    });
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    expect(store()).toMatchObject({ schemas: [], progress: null, error: 'Failed to refresh schema' });
  });

  it('never shows one server\'s catalog for another: a refresh that ends late is dropped', async () => {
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
    release();
    await refreshA;

    expect(store()).toMatchObject({ connectionKey: 'b@h:5432:b', schemas: [], isLoading: false });
    expect(bridge.callsOf('db_catalog_snapshot')).toHaveLength(1);
  });

  it('asks with the fingerprint it holds and keeps its snapshot, the very objects, while the catalog is unchanged', async () => {
    const bridge = installFakeBridge({
      db_catalog_snapshot: (args) => ((args as { knownFingerprint?: string }).knownFingerprint === '1:2:3' ? { ...catalog([]), schemas: [], functions: [], unchanged: true } : catalog()),
    });
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    const { tables, columns } = store();
    await store().refreshSchema();
    expect(bridge.callsOf('db_catalog_snapshot')).toEqual([{ serverId: 'server-1' }, { serverId: 'server-1', knownFingerprint: '1:2:3' }]);
    expect(store().tables).toBe(tables);
    expect(store().columns).toBe(columns);
    expect(store()).toMatchObject({ fingerprint: '1:2:3', isLoading: false, error: null, progress: null });
  });

  it('shows a database gone back to at once, with the fingerprint of its snapshot, and holds only the last few', async () => {
    const bridge = catalogBridge();
    const keyOf = (i: number) => `u@h:5432:db${i}`;
    store().setConnectionKey(KEY, 'server-1');
    await store().refreshSchema();
    for (let i = 0; i < HELD_SNAPSHOTS; i++) {
      store().setConnectionKey(keyOf(i), 'server-1', `db${i}`);
      await store().refreshSchema();
    }
    // KEY is the oldest of HELD_SNAPSHOTS + 1 held snapshots: dropped.
    store().setConnectionKey(keyOf(HELD_SNAPSHOTS), 'server-1');
    store().setConnectionKey(KEY, 'server-1');
    expect(store()).toMatchObject({ schemas: [], fingerprint: null });

    store().setConnectionKey(keyOf(1), 'server-1', 'db1');
    expect(store()).toMatchObject({ schemas: ['public', 'pg_catalog'], fingerprint: '1:2:3', progress: null });
    expect(store().lastRefreshed).not.toBeNull();
    bridge.calls.length = 0;
    await store().refreshSchema();
    expect(bridge.calls).toEqual([{ cmd: 'db_catalog_snapshot', args: { serverId: 'server-1', database: 'db1', knownFingerprint: '1:2:3' } }]);
  });

  it('refuses to refresh without a key and server id', async () => {
    installFakeBridge();
    await store().refreshSchema();
    expect(store().error).toBe('No connection key or serverId set');
  });

  it('removes the snapshots an earlier version kept in local storage, and nothing else', () => {
    localStorage.setItem(`${LEGACY_SCHEMA_CACHE_PREFIX}${KEY}`, '{}');
    localStorage.setItem(`${LEGACY_SCHEMA_CACHE_PREFIX}b@h:5432:b`, '{}');
    localStorage.setItem('saved-queries', '[]');
    removeStoredSnapshots();
    expect(Object.keys(localStorage)).toEqual(['saved-queries']);
  });
});
