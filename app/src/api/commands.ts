// One thin wrapper per core command: the command name and its camelCase arguments, nothing else.
// Rejections pass through unchanged (the core rejects with a string). A `database` argument names
// one database of the server; undefined means the server's default database (the one its settings
// name), whose sessions open at connect; another opens on its first use.
import { invokeCommand } from './bridge';
import type {
  BackendSignal,
  CancelQueryResponse,
  CloseSessionResponse,
  ConnectRequest,
  ConnectResponse,
  CountRowsRequest,
  CountRowsResponse,
  DisconnectResponse,
  ExecuteQueryResponse,
  ExportProgressResponse,
  ExportRowsRequest,
  ExportRowsResponse,
  FunctionSourceResponse,
  GetColumnsResponse,
  GetStatsResponse,
  GetTableDataRequest,
  GetTableDataResponse,
  DdlKind,
  ListDatabasesResponse,
  ListObjectsResponse,
  CatalogSnapshotResponse,
  SchemaObjectCounts,
  ListRelationsResponse,
  ObjectDdlResponse,
  ListFunctionsResponse,
  ListIndexesResponse,
  ListSchemasResponse,
  ListTablesResponse,
  ListUsersResponse,
  ReleaseDatabaseResponse,
  LockWaitResponse,
  ServerActivityResponse,
  ServerSettingsResponse,
  SessionStatusResponse,
  SignalBackendResponse,
  SpaceUsageResponse,
  TestConnectionResponse,
  UpdateRowRequest,
  UpdateRowResponse,
  ResultCloseResponse,
  ResultRowsResponse,
  ResultStatusResponse,
} from './types';

export async function dbConnect(request: ConnectRequest): Promise<ConnectResponse> {
  return invokeCommand('db_connect', { request });
}

export async function dbTestConnection(request: ConnectRequest): Promise<TestConnectionResponse> {
  return invokeCommand('db_test_connection', { request });
}

export async function dbDisconnect(serverId: string): Promise<DisconnectResponse> {
  return invokeCommand('db_disconnect', { serverId });
}

/** The server's databases; those the user cannot connect to come with the reason. */
export async function dbListDatabases(serverId: string, includeTemplates = false): Promise<ListDatabasesResponse> {
  return invokeCommand('db_list_databases', { serverId, includeTemplates: includeTemplates || undefined });
}

/** Closes every session of one database other than the server's default. */
export async function dbReleaseDatabase(serverId: string, database: string): Promise<ReleaseDatabaseResponse> {
  return invokeCommand('db_release_database', { serverId, database });
}

export async function dbListSchemas(serverId: string, database?: string): Promise<ListSchemasResponse> {
  return invokeCommand('db_list_schemas', { serverId, database });
}

export async function dbListTables(serverId: string, schemaName: string, database?: string): Promise<ListTablesResponse> {
  return invokeCommand('db_list_tables', { schemaName, serverId, database });
}

export async function dbGetTableColumns(
  serverId: string,
  schemaName: string,
  tableName: string,
  database?: string,
): Promise<GetColumnsResponse> {
  return invokeCommand('db_get_table_columns', { schemaName, tableName, serverId, database });
}

/** `executionId`, when given, lets `dbCancelQuery` stop the load; it then rejects with "Query cancelled". */
export async function dbGetTableData(
  serverId: string,
  request: GetTableDataRequest,
  executionId?: string,
  database?: string,
): Promise<GetTableDataResponse> {
  return invokeCommand('db_get_table_data', { request, serverId, executionId, database });
}

/** An exact row count that `dbCancelQuery(executionId)` stops while it runs. */
export async function dbCountTableRows(
  serverId: string,
  request: CountRowsRequest,
  executionId: string,
  database?: string,
): Promise<CountRowsResponse> {
  return invokeCommand('db_count_table_rows', { request, serverId, executionId, database });
}

/** Writes the row only when it still holds `expected`; a changed row answers `conflict`. */
export async function dbUpdateRow(
  serverId: string,
  request: UpdateRowRequest,
  database?: string,
): Promise<UpdateRowResponse> {
  return invokeCommand('db_update_row', { request, serverId, database });
}

export interface ExecuteQueryOptions {
  /** Run inside a transaction that is rolled back before the answer. */
  rollBack?: boolean;
  /** Send every value whole instead of cutting long ones (the reply's size budget still holds). */
  wholeValues?: boolean;
  /**
   * Run in this session of the server (a query tab's id) instead of the shared connection: the
   * core opens it on first use and keeps it, with its transaction and settings, until it is closed.
   */
  sessionId?: string;
  /** The database the tab's session is in (undefined: the server's default). */
  database?: string;
  /**
   * A result set past the limit is kept whole by the core and read in windows (its `stream`);
   * the run answers with the last statement's first rows while the rest still arrives.
   */
  stream?: boolean;
}

/** `executionId`, when given, is the id the core registers the run under, so it can be cancelled while running. */
export async function dbExecuteQuery(
  serverId: string,
  sql: string,
  limit: number,
  executionId?: string,
  options: ExecuteQueryOptions = {},
): Promise<ExecuteQueryResponse> {
  return invokeCommand('db_execute_query', {
    sql,
    limit,
    serverId,
    executionId,
    rollBack: options.rollBack || undefined,
    wholeValues: options.wholeValues || undefined,
    stream: options.stream || undefined,
    sessionId: options.sessionId,
    database: options.database,
  });
}

/** Rows [offset, offset + count) of a streamed result, as far as they have arrived. */
export async function dbResultRows(handle: string, offset: number, count: number): Promise<ResultRowsResponse> {
  return invokeCommand('db_result_rows', { handle, offset, count });
}

export async function dbResultStatus(handle: string): Promise<ResultStatusResponse> {
  return invokeCommand('db_result_status', { handle });
}

/** Stops a streamed result if it still arrives, and frees its file. */
export async function dbResultClose(handle: string): Promise<ResultCloseResponse> {
  return invokeCommand('db_result_close', { handle });
}

/** Ends a query tab's session; a transaction still open in it is rolled back. */
export async function dbCloseSession(
  serverId: string,
  sessionId: string,
  database?: string,
): Promise<CloseSessionResponse> {
  return invokeCommand('db_close_session', { serverId, sessionId, database });
}

export async function dbSessionStatus(
  serverId: string,
  sessionId: string,
  database?: string,
): Promise<SessionStatusResponse> {
  return invokeCommand('db_session_status', { serverId, sessionId, database });
}

export async function dbCancelQuery(executionId: string): Promise<CancelQueryResponse> {
  return invokeCommand('db_cancel_query', { executionId });
}

/** Writes every row of `source` to `path` (a file the save dialog gave), streamed by the core. */
export async function dbExportRows(request: ExportRowsRequest): Promise<ExportRowsResponse> {
  const { source, ...rest } = request;
  return invokeCommand('db_export_rows', { ...rest, ...source });
}

export async function dbExportProgress(exportId: string): Promise<ExportProgressResponse> {
  return invokeCommand('db_export_progress', { exportId });
}

/** Asks the window for a file to export to (its save dialog); null when the user cancelled. */
export async function shellChooseExportPath(proposedName: string): Promise<string | null> {
  return invokeCommand('shell_choose_export_path', { proposedName });
}

export async function dbListUsers(serverId: string): Promise<ListUsersResponse> {
  return invokeCommand('db_list_users', { serverId });
}

/** An omitted schema name lists the functions of every schema. */
export async function dbListFunctions(
  serverId: string,
  schemaName?: string,
  database?: string,
): Promise<ListFunctionsResponse> {
  return invokeCommand('db_list_functions', { schemaName, serverId, database });
}

/** Omitted schema or table names mean "all". */
export async function dbListIndexes(
  serverId: string,
  schemaName?: string,
  tableName?: string,
  database?: string,
): Promise<ListIndexesResponse> {
  return invokeCommand('db_list_indexes', { schemaName, tableName, serverId, database });
}

/** The counts beside a schema's categories, counted by the server without listing anything. */
export async function dbCountSchemaObjects(serverId: string, schemaName: string, database?: string): Promise<SchemaObjectCounts> {
  return invokeCommand('db_count_schema_objects', { schemaName, serverId, database });
}

/**
 * The relations of every kind in a schema; partitions are left to their parent. With
 * `nameContains`, only those whose name holds that text (ignoring case; the core matches it literally).
 */
export async function dbListRelations(
  serverId: string,
  schemaName: string,
  database?: string,
  nameContains?: string,
): Promise<ListRelationsResponse> {
  return invokeCommand('db_list_relations', { schemaName, serverId, database, nameContains });
}

/** The direct partitions of a partitioned table. */
export async function dbListPartitions(
  serverId: string,
  schemaName: string,
  tableName: string,
  database?: string,
): Promise<ListRelationsResponse> {
  return invokeCommand('db_list_partitions', { schemaName, tableName, serverId, database });
}

export async function dbListConstraints(
  serverId: string,
  schemaName: string,
  tableName: string,
  database?: string,
): Promise<ListObjectsResponse> {
  return invokeCommand('db_list_constraints', { schemaName, tableName, serverId, database });
}

export async function dbListTriggers(
  serverId: string,
  schemaName: string,
  tableName: string,
  database?: string,
): Promise<ListObjectsResponse> {
  return invokeCommand('db_list_triggers', { schemaName, tableName, serverId, database });
}

/** Enums, domains, composite and range types of a schema. */
export async function dbListTypes(serverId: string, schemaName: string, database?: string): Promise<ListObjectsResponse> {
  return invokeCommand('db_list_types', { schemaName, serverId, database });
}

/** The whole catalog; only its fingerprint when it is still the one of `knownFingerprint`. */
export async function dbCatalogSnapshot(serverId: string, database?: string, knownFingerprint?: string): Promise<CatalogSnapshotResponse> {
  return invokeCommand('db_catalog_snapshot', { serverId, database, knownFingerprint });
}

export async function dbListExtensions(serverId: string, database?: string): Promise<ListObjectsResponse> {
  return invokeCommand('db_list_extensions', { serverId, database });
}

/** The SQL that re-creates an object, and its properties. */
export async function dbGetObjectDdl(
  serverId: string,
  object: { kind: DdlKind; schemaName: string; name: string; tableName?: string; arguments?: string },
  database?: string,
): Promise<ObjectDdlResponse> {
  return invokeCommand('db_get_object_ddl', { ...object, serverId, database });
}

export async function dbGetStats(serverId: string): Promise<GetStatsResponse> {
  return invokeCommand('db_get_stats', { serverId });
}

/** The routine named by schema, name and its listing's argument text, on the given server. */
export async function dbGetFunctionSource(
  serverId: string,
  schemaName: string,
  functionName: string,
  args: string,
  database?: string,
): Promise<FunctionSourceResponse> {
  return invokeCommand('db_get_function_source', { schemaName, functionName, arguments: args, serverId, database });
}

/** Every session of the server; this tool's own sessions only when `includeOwn`. */
export async function dbServerActivity(serverId: string, includeOwn = false): Promise<ServerActivityResponse> {
  return invokeCommand('db_server_activity', { serverId, includeOwn });
}

/** Cancels the statement of a server process, or ends the process. */
export async function dbSignalBackend(serverId: string, pid: number, signal: BackendSignal): Promise<SignalBackendResponse> {
  return invokeCommand('db_signal_backend', { serverId, pid, signal });
}

export async function dbServerSettings(serverId: string): Promise<ServerSettingsResponse> {
  return invokeCommand('db_server_settings', { serverId });
}

export async function dbSpaceUsage(serverId: string, database?: string): Promise<SpaceUsageResponse> {
  return invokeCommand('db_space_usage', { serverId, database });
}

/** Whether the run, page load or count registered under `executionId` waits for a lock, and on whom. */
export async function dbLockWait(executionId: string): Promise<LockWaitResponse> {
  return invokeCommand('db_lock_wait', { executionId });
}
