import { create } from 'zustand';
import { dbGetTableColumns, dbListFunctions, dbListSchemas, dbListTables } from '../api';
import {
  columnsKey,
  readSchemaCacheEntry,
  SCHEMA_CACHE_VERSION,
  splitArgumentTypes,
  writeSchemaCacheEntry,
  type CachedColumn,
  type CachedFunction,
  type CachedTable,
  type SchemaSnapshot,
} from '../lib/sql/schemaSnapshot';

export interface SchemaCacheState extends SchemaSnapshot {
  isLoading: boolean;
  lastRefreshed: Date | null;
  error: string | null;
  connectionKey: string | null;
  serverId: string | null;
  setConnectionKey: (connectionKey: string, serverId: string) => void;
  /** Installs the stored snapshot for the key; false when there is no valid one. */
  loadFromCache: (connectionKey: string) => boolean;
  refreshSchema: () => Promise<void>;
}

const EMPTY_SNAPSHOT: SchemaSnapshot = { schemas: [], tables: {}, columns: {}, functions: [] };

/** Fetches a whole catalog, one call after the other, in the order the snapshot lists it. */
async function fetchSnapshot(serverId: string): Promise<SchemaSnapshot> {
  const { schemas: schemaRecords } = await dbListSchemas(serverId);
  const schemas = schemaRecords.map((schema) => schema.name);

  const tables: Record<string, CachedTable[]> = {};
  for (const schema of schemas) {
    const response = await dbListTables(schema, serverId);
    tables[schema] = response.tables.map(({ schemaName, tableName }) => ({ schemaName, tableName, tableType: 'table' }));
  }

  const columns: Record<string, CachedColumn[]> = {};
  for (const schema of schemas) {
    for (const { tableName } of tables[schema]) {
      const response = await dbGetTableColumns(schema, tableName, serverId);
      columns[columnsKey(schema, tableName)] = response.columns.map(({ name, dataType, isNullable, isPrimaryKey }) => ({
        columnName: name,
        dataType,
        isNullable,
        isPrimaryKey,
      }));
    }
  }

  const { functions: functionRecords } = await dbListFunctions(serverId);
  const functions: CachedFunction[] = functionRecords.map((fn) => ({
    schemaName: fn.schemaName,
    functionName: fn.functionName,
    argumentTypes: splitArgumentTypes(fn.arguments),
    returnType: fn.returnType,
    isAggregate: false,
  }));

  return { schemas, tables, columns, functions };
}

/** The one schema snapshot in memory, shared by every editor, backed by local storage per connection key. */
export const useSchemaCacheStore = create<SchemaCacheState>()((set, get) => ({
  ...EMPTY_SNAPSHOT,
  isLoading: false,
  lastRefreshed: null,
  error: null,
  connectionKey: null,
  serverId: null,

  setConnectionKey: (connectionKey, serverId) => set({ connectionKey, serverId }),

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
      error: null,
    });
    return true;
  },

  refreshSchema: async () => {
    // A refresh keeps the key and server it started with, even if another editor changes them meanwhile.
    const { connectionKey, serverId } = get();
    if (!connectionKey || !serverId) {
      set({ error: 'No connection key or serverId set' });
      return;
    }
    set({ isLoading: true, error: null });
    let snapshot: SchemaSnapshot;
    try {
      snapshot = await fetchSnapshot(serverId);
    } catch (failure) {
      set({ isLoading: false, error: failure instanceof Error ? failure.message : 'Failed to refresh schema' });
      return;
    }
    const refreshedAt = new Date();
    writeSchemaCacheEntry({
      version: SCHEMA_CACHE_VERSION,
      lastRefreshed: refreshedAt.toISOString(),
      connectionKey,
      ...snapshot,
    });
    set({ ...snapshot, lastRefreshed: refreshedAt, isLoading: false, error: null });
  },
}));

/** The snapshot currently held, for the completion provider. */
export function currentSchemaSnapshot(): SchemaSnapshot {
  const { schemas, tables, columns, functions } = useSchemaCacheStore.getState();
  return { schemas, tables, columns, functions };
}
