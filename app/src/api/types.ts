// The records that cross the command bridge, as the core writes them.

/** The kind of a failure: a rejection's `code`, a record's `errorCode`. */
export type FailureCode =
  | 'not_connected'
  | 'connection_failed'
  | 'connection_lost'
  | 'reconnected'
  | 'query_failed'
  | 'cancelled'
  | 'invalid_args'
  | 'not_found'
  | 'conflict'
  | 'file_failed'
  | 'refused'
  | 'internal';

export type SslMode = 'disable' | 'prefer' | 'require' | 'verify-ca' | 'verify-full';

/** How the SSH bastion is logged in to. */
export type SshAuth = 'agent' | 'keyFile' | 'password';

/** A server reached through an SSH bastion; `host` and `port` of the request are as the bastion sees them. */
export interface SshTunnelRequest {
  host: string;
  port: number;
  username: string;
  auth: SshAuth;
  /** keyFile: the private key's path. */
  keyFile?: string;
  /** keyFile: the key's passphrase; password: the SSH password. */
  secret?: string;
  /** An unknown host key with exactly this SHA256 fingerprint is trusted and remembered. */
  trustFingerprint?: string;
}

export interface ConnectRequest {
  host: string;
  port: number;
  username: string;
  password: string;
  database: string;
  sslMode: SslMode;
  serverId?: string;
  ssh?: SshTunnelRequest;
}

/**
 * Which step of a connect failed: the SSH bastion's (connect, an unknown or a changed host key,
 * authentication, forwarding) or, through a tunnel, the database server's.
 */
export type ConnectErrorKind = 'sshConnect' | 'hostKeyUnknown' | 'hostKeyChanged' | 'sshAuth' | 'forwarding' | 'postgres';

export type FilterOp =
  | 'contains'
  | 'equals'
  | 'notEquals'
  | 'less'
  | 'lessOrEqual'
  | 'greater'
  | 'greaterOrEqual'
  | 'between'
  | 'in'
  | 'like'
  | 'ilike'
  | 'isNull'
  | 'isNotNull';

/**
 * One condition of the filter row; every value travels as a bound parameter (`values` for between and
 * in). The op "where" carries the user's own SQL condition in `value`, with an empty `column`.
 */
export interface TableFilter {
  column: string;
  op: FilterOp | 'where';
  value?: string;
  values?: string[];
}

/** The text of each ordering column of the row next to a page position (null is SQL NULL). */
export type PageCursor = (string | null)[];

export interface GetTableDataRequest {
  schemaName: string;
  tableName: string;
  limit: number;
  offset: number;
  orderBy?: string;
  orderDir?: 'ASC' | 'DESC';
  filters?: TableFilter[];
  after?: PageCursor;
  before?: PageCursor;
  fromEnd?: boolean;
  exactCount?: boolean;
}

/** The rows an exact count counts: a table or view under the filter row's conditions. */
export interface CountRowsRequest {
  schemaName: string;
  tableName: string;
  filters?: TableFilter[];
}

export interface UpdateRowRequest {
  schemaName: string;
  tableName: string;
  primaryKeyValues: Record<string, CellValue>;
  /** A json or jsonb column takes its JSON text as a string. */
  updates: Record<string, CellValue>;
  /** The values as loaded (a json or jsonb value as its text): the row is written only if it still holds them. */
  expected?: Record<string, CellValue>;
}

export interface UpdateRowResponse {
  success: boolean;
  rowsAffected: number;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
  conflict?: boolean;
  /** The row as written, or its current values after a conflict, in the table page's column order. */
  row?: Row;
}

export interface ConnectResponse {
  success: boolean;
  serverVersion: string;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
  errorKind?: ConnectErrorKind;
  /** hostKeyUnknown, hostKeyChanged: the bastion's key ("SHA256:..."). */
  hostKeyFingerprint?: string;
}

export interface TestConnectionResponse {
  success: boolean;
  latencyMs: number;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
  errorKind?: ConnectErrorKind;
  hostKeyFingerprint?: string;
}

export interface DisconnectResponse {
  success: boolean;
}

/**
 * One cell as the core sends it: null only for SQL NULL; an int8 outside ±(2^53 − 1) arrives as
 * a BigInt with all its digits; a json or jsonb value arrives as the JSON text the server printed.
 */
export type CellValue = null | boolean | number | bigint | string | CellValue[] | { [key: string]: CellValue };
/**
 * One row: a cell per column, in the order of the reply's `columns`, so columns of the same name
 * (a join's two `id`s) each keep their own value.
 */
export type Row = CellValue[];

export interface ColumnMeta {
  name: string;
  dataType: string;
  isNullable: boolean;
}

/**
 * A value the core cut short to keep its reply within budget: the row's index, the column's name
 * and its position (which tells apart columns of the same name).
 */
export interface TruncatedValue {
  row: number;
  column: string;
  index: number;
}

/** Present only when the reply budget cut the result. */
export interface ResultCuts {
  /** The rows stopped here; later rows were left out. */
  rowsTruncatedAt?: number;
  truncatedValues?: TruncatedValue[];
}

/**
 * A result set larger than the reply: every row goes to a file of the core as it arrives, and
 * windows of rows are read by number under `handle` while, and after, they arrive.
 */
export interface ResultStreamInfo {
  handle: string;
  rowsReceived: number;
  complete: boolean;
}

export interface QueryResult extends ResultCuts {
  executionId: string;
  columns: ColumnMeta[];
  rows: Row[];
  totalRowCount?: number;
  hasMore: boolean;
  stream?: ResultStreamInfo;
}

/** A window of a streamed result's rows; `truncatedValues` rows count from `offset`. */
export interface ResultRowsResponse {
  offset: number;
  rows: Row[];
  truncatedValues?: TruncatedValue[];
  rowsReceived: number;
  complete: boolean;
}

export interface ResultStatusResponse {
  status: 'running' | 'completed' | 'cancelled' | 'error';
  rowsReceived: number;
  complete: boolean;
  columns: ColumnMeta[];
  commandTag?: string;
  executionTimeMs: number;
  error?: string;
  errorFields?: ServerErrorFields;
  transactionStatus?: TransactionStatus;
}

export interface ResultCloseResponse {
  /** False when no result was open under the handle. */
  closed: boolean;
}

export type ExecutionStatus = 'completed' | 'cancelled' | 'error';

/** The state of a query tab's own database session after a run. */
export type TransactionStatus = 'idle' | 'active' | 'inTransaction' | 'failed';

/** A notice, warning or RAISE message the server sent while a statement ran. */
export interface ServerNotice {
  severity: string;
  message: string;
  detail?: string;
  hint?: string;
}

export interface ServerErrorFields {
  sqlState?: string;
  /** Where the server points, in characters (code points) of the text sent, from 1. */
  position?: number;
  detail?: string;
  hint?: string;
  context?: string;
}

/** How one statement of a run's text ended; offsets count characters (code points) of the text sent. */
export interface StatementResult {
  offset: number;
  length: number;
  status: ExecutionStatus;
  /** Completed only: `rows` when it returned a result set. */
  kind?: 'rows' | 'command';
  commandTag?: string;
  rowsAffected?: number;
  /** The rows of a `rows` statement; the last statement of a completed run has them in the response's `result`. */
  result?: QueryResult;
  executionTimeMs: number;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
  errorFields?: ServerErrorFields;
  notices: ServerNotice[];
  noticesOmitted?: number;
}

export interface ExecuteQueryResponse {
  executionId: string;
  status: ExecutionStatus;
  /** The last statement's rows. */
  result?: QueryResult;
  executionTimeMs: number;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
  /** Absent when the session's state is not known (its connection was lost). */
  transactionStatus?: TransactionStatus;
  /** Every statement that ran, in order; the first failure or cancellation ends the run. */
  statements?: StatementResult[];
  /** Index in `statements` of the statement that failed. */
  failedStatement?: number;
}

/** `none`: the tab has no session; `active`: a statement is running in it now. */
export type SessionStatus = 'none' | 'idle' | 'active' | 'inTransaction' | 'failed';

export interface SessionStatusResponse {
  transactionStatus: SessionStatus;
}

export interface CloseSessionResponse {
  /** False when the tab had no session. */
  closed: boolean;
  /** Whether a transaction still open in it was rolled back. */
  rolledBack: boolean;
}

export interface CountRowsResponse {
  executionId: string;
  status: 'completed' | 'cancelled' | 'error';
  count?: number;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
}

export interface CancelQueryResponse {
  success: boolean;
  message: string;
}

/** `csv`: RFC 4180 with a header row; `jsonl`: one row object per line. */
export type ExportFormat = 'csv' | 'jsonl';

/** What an export reads: a query's full result, or a table with the grid's filters and sort. */
export type ExportSource =
  | { sql: string }
  /** A streamed result: its rows are written from the core's file of them, not run again. */
  | { result: ResultExportSource }
  | { table: TableExportSource };

/** A streamed result, by the handle its run answered with. */
export interface ResultExportSource {
  handle: string;
}

/** A table's every row, with the grid's filters and sort when given. */
export interface TableExportSource {
  schemaName: string;
  tableName: string;
  filters?: TableFilter[];
  orderBy?: string;
  orderDir?: 'ASC' | 'DESC';
}

export interface ExportRowsRequest {
  serverId: string;
  /** The database the rows come from (undefined: the server's default). */
  database?: string;
  /** A lower-case UUID v4 made by the page: the id to cancel (db_cancel_query) and watch. */
  exportId: string;
  path: string;
  format: ExportFormat;
  source: ExportSource;
}

export interface ExportRowsResponse {
  exportId: string;
  /** Only `completed` leaves a file under `path`. */
  status: 'completed' | 'cancelled' | 'error';
  path: string;
  rowCount: number;
  byteCount: number;
  elapsedMs: number;
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
}

export interface ExportProgressResponse {
  running: boolean;
  rowCount: number;
  byteCount: number;
  elapsedMs: number;
}

export interface GetTableDataResponse extends ResultCuts {
  columns: ColumnMeta[];
  rows: Row[];
  totalCount: number;
  hasMore: boolean;
  /** `totalCount` is the planner's estimate. */
  countIsEstimate: boolean;
  hasPrevious: boolean;
  paging: 'keyset' | 'offset';
  /** The key that identifies a row; empty: none. */
  keyColumns: string[];
  readOnlyColumns: string[];
  readOnlyReason?: string;
  firstCursor?: PageCursor;
  lastCursor?: PageCursor;
  /** An inheritance parent: the number of tables inheriting from it, whose rows the page and its count leave out. */
  excludedChildTables?: number;
}

export interface ColumnInfo {
  name: string;
  dataType: string;
  isNullable: boolean;
  defaultValue?: string;
  isPrimaryKey: boolean;
  ordinalPosition: number;
}

export interface GetColumnsResponse {
  columns: ColumnInfo[];
  primaryKeyColumns: string[];
}

export interface DatabaseSchema {
  name: string;
  isSystem: boolean;
  tableCount: number;
}

export interface ListSchemasResponse {
  schemas: DatabaseSchema[];
}

export interface TableInfo {
  schemaName: string;
  tableName: string;
  estimatedRowCount: number;
  sizeBytes: number;
  hasOid: boolean;
  primaryKeyColumns: string[];
}

export interface ListTablesResponse {
  tables: TableInfo[];
}

export interface DatabaseFunction {
  schemaName: string;
  functionName: string;
  arguments: string;
  returnType: string;
  language: string;
  source?: string;
  kind?: FunctionKind;
}

export type FunctionKind = 'function' | 'procedure' | 'aggregate' | 'window';

export type RelationKind = 'table' | 'partitionedTable' | 'view' | 'materializedView' | 'foreignTable' | 'sequence';

/** A relation of a schema, or a partition of a table (then with its bound). */
export interface RelationInfo {
  schemaName: string;
  name: string;
  kind: RelationKind;
  estimatedRowCount: number;
  partitionCount: number;
  partitionBound?: string;
  comment?: string;
}

export interface ListRelationsResponse {
  relations: RelationInfo[];
}

/** How many objects each of a schema's categories lists (partitioned tables among the tables). */
export interface SchemaObjectCounts {
  tables: number;
  views: number;
  materializedViews: number;
  foreignTables: number;
  sequences: number;
  functions: number;
  types: number;
  indexes: number;
}

/** A constraint or trigger of a table, a type of a schema or an extension of the database. */
export interface CatalogObject {
  schemaName: string;
  tableName?: string;
  name: string;
  kind: string;
  /** A definition (constraints, triggers), labels, base or fields (types), a version (extensions). */
  detail: string;
  comment?: string;
}

export interface ListObjectsResponse {
  objects: CatalogObject[];
}

/** What db_get_object_ddl names: the kinds its DDL is asked by. */
export type DdlKind =
  | 'table'
  | 'view'
  | 'materializedView'
  | 'sequence'
  | 'index'
  | 'constraint'
  | 'trigger'
  | 'function'
  | 'type'
  | 'extension';

export interface ObjectProperty {
  name: string;
  value: string;
}

export interface ObjectDdlResponse {
  ddl: string;
  properties: ObjectProperty[];
}

/** A relation of the completion snapshot with its columns in column-number order. */
export interface SnapshotRelation {
  schemaName: string;
  name: string;
  kind: Exclude<RelationKind, 'sequence'>;
  columns: SnapshotColumn[];
}

export interface SnapshotColumn {
  name: string;
  dataType: string;
  isNullable: boolean;
  isPrimaryKey: boolean;
}

/** The whole database as completion needs it; the fingerprint changes with its catalog. */
export interface CatalogSnapshotResponse {
  fingerprint: string;
  schemas: string[];
  relations: SnapshotRelation[];
  functions: DatabaseFunction[];
  /** The asker holds the snapshot of this fingerprint already: the lists are empty. */
  unchanged?: boolean;
}

export interface ListFunctionsResponse {
  functions: DatabaseFunction[];
}

export interface DatabaseIndex {
  schemaName: string;
  tableName: string;
  indexName: string;
  columns: string[];
  isUnique: boolean;
  isPrimary: boolean;
  sizeBytes: number;
  indexType: string;
}

export interface ListIndexesResponse {
  indexes: DatabaseIndex[];
}

export interface DatabaseUser {
  name: string;
  isSuperuser: boolean;
  canLogin: boolean;
  canCreateDb: boolean;
  canCreateRole: boolean;
  memberOf: string[];
}

export interface ListUsersResponse {
  users: DatabaseUser[];
}

/** One database of the server; `reason` (with canConnect false) says why the user cannot connect to it. */
export interface DatabaseInfo {
  name: string;
  encoding: string;
  /** Known only where the user may connect. */
  sizeBytes: number | null;
  isTemplate: boolean;
  /** The database the server's settings name. */
  isDefault: boolean;
  canConnect: boolean;
  reason?: string;
}

export interface ListDatabasesResponse {
  databases: DatabaseInfo[];
}

export interface ReleaseDatabaseResponse {
  released: boolean;
}

export interface DatabaseStats {
  databaseName: string;
  sizeBytes: number;
  tableCount: number;
  indexCount: number;
  activeConnections: number;
  maxConnections: number;
  postgresVersion: string;
}

export interface GetStatsResponse {
  stats: DatabaseStats;
}

/** `db_get_function_source`: the routine's definition text and its language. */
export interface FunctionSourceResponse {
  source: string;
  language: string;
}

/** What a session waits for when a lock it asked for is not granted. */
export interface LockRequest {
  lockType: string;
  mode: string;
  relation?: string;
}

/**
 * One server process as the server's activity view lists it. Times are seconds since the epoch
 * on the server's clock; members the server reports as null are absent.
 */
export interface ActivitySession {
  pid: number;
  user?: string;
  database?: string;
  application?: string;
  clientAddress?: string;
  backendType?: string;
  state?: string;
  query?: string;
  backendStart?: number;
  transactionStart?: number;
  queryStart?: number;
  stateChange?: number;
  waitEventType?: string;
  waitEvent?: string;
  /** A session of this tool (listed only when asked for). */
  own: boolean;
  /** Only for a session waiting on a lock: the processes that hold it up. */
  blockedBy?: number[];
  waitingFor?: LockRequest;
}

export interface ServerActivityResponse {
  /** The server's clock when the list was taken, seconds since the epoch. */
  takenAt: number;
  sessions: ActivitySession[];
}

export type BackendSignal = 'cancel' | 'terminate';

export interface SignalBackendResponse {
  success: boolean;
  /** The server's refusal, or "No server process with pid N". */
  error?: string;
  /** Beside `error`: its kind. */
  errorCode?: FailureCode;
}

export interface ServerSetting {
  name: string;
  setting?: string;
  unit?: string;
  category?: string;
  description?: string;
  context?: string;
  source?: string;
  sourceFile?: string;
  bootValue?: string;
  resetValue?: string;
  pendingRestart?: boolean;
}

export interface ServerSettingsResponse {
  settings: ServerSetting[];
}

export interface DatabaseSpace {
  name: string;
  /** Absent for a database the user may not connect to. */
  sizeBytes?: number;
}

export interface TableSpace {
  schema: string;
  name: string;
  totalBytes: number;
  tableBytes: number;
  indexBytes: number;
  liveRows: number;
  deadRows: number;
  lastVacuum?: number;
  lastAnalyze?: number;
}

export interface IndexSpace {
  schema: string;
  table: string;
  name: string;
  sizeBytes: number;
  scans: number;
}

export interface SpaceUsageResponse {
  databases: DatabaseSpace[];
  /** The largest tables, largest first. */
  tables: TableSpace[];
  /** The largest indexes, largest first. */
  indexes: IndexSpace[];
}

export interface LockWaitResponse {
  waiting: boolean;
  blockingPid?: number;
  blockingQuery?: string;
}
