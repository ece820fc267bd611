// The records that cross the command bridge. Result records are written with their members
// in the listed order; optional members are left out when empty, never written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "types/failure_code.h"
#include "types/json_writer.h"

namespace vantora {

// ---------------------------------------------------------------- requests

enum class SslMode { Disable, Prefer, Require, VerifyCa, VerifyFull };
const char* ssl_mode_name(SslMode mode);

// How the bastion is logged in to.
enum class SshAuth { Agent, KeyFile, Password };

// A server reached through an SSH bastion: every session is a channel of one SSH connection,
// forwarded to the server's host and port as the bastion sees them.
struct SshTunnelSettings {
  std::string host;
  std::uint16_t port = 22;
  std::string username;
  SshAuth auth = SshAuth::Agent;
  std::string key_file;  // KeyFile: the private key's path
  std::string secret;    // KeyFile: the key's passphrase (may be empty); Password: the password
  // An unknown host key with exactly this SHA256 fingerprint is trusted (and remembered).
  std::optional<std::string> trusted_fingerprint;
};

struct ConnectRequest {
  std::string host;
  std::uint16_t port = 5432;
  std::string username;
  std::string password;
  std::string database;
  SslMode ssl_mode = SslMode::Prefer;
  std::optional<std::string> server_id;
  std::optional<SshTunnelSettings> ssh;
};

// One condition of the filter row. `op` is "contains" (case-insensitive, anywhere), "equals",
// "notEquals", "less", "lessOrEqual", "greater", "greaterOrEqual", "like", "ilike" (with `value`),
// "between" (two `values`), "in" (one or more `values`), "isNull" or "isNotNull"; or "where":
// `value` is a condition in the user's own SQL and `column` is not used.
struct TableFilter {
  std::string column;
  std::string op;
  std::optional<std::string> value;
  std::vector<std::string> values;
};

// A position between two rows of a keyed table: the text of each ordering column (the sort
// column, then the key columns) of the row next to it; nullopt is SQL NULL.
using PageCursor = std::vector<std::optional<std::string>>;

struct GetTableDataRequest {
  std::string schema_name;
  std::string table_name;
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  std::optional<std::string> order_by;
  std::optional<std::string> order_dir;
  std::vector<TableFilter> filters;    // combined with AND
  std::optional<PageCursor> after;     // keyed tables: the rows after this position
  std::optional<PageCursor> before;    // keyed tables: the rows before this position
  bool from_end = false;               // keyed tables: the last `limit` rows
  bool exact_count = false;            // count exactly even when the estimate is large
};

// The rows an exact count counts: a table or view, narrowed by the filter row's conditions.
struct CountRowsRequest {
  std::string schema_name;
  std::string table_name;
  std::vector<TableFilter> filters;  // combined with AND
};

// The table an export reads: every row, with the grid's filters and sort when given.
struct TableExportSource {
  std::string schema_name;
  std::string table_name;
  std::vector<TableFilter> filters;      // combined with AND
  std::optional<std::string> order_by;   // a column name
  std::optional<std::string> order_dir;  // ASC or DESC, any letter case
};

// A streamed result an export writes from its spill file: the handle its run answered with.
struct ResultExportSource {
  std::string handle;
};

struct UpdateRowRequest {
  std::string schema_name;
  std::string table_name;
  nlohmann::json primary_key_values;
  nlohmann::json updates;
  // When given: column -> value as loaded. The update is written only when every such column
  // still holds that value and exactly one row matches.
  std::optional<nlohmann::json> expected;
};

// ---------------------------------------------------------------- connection results

struct ConnectResponse {
  bool success = false;
  std::string server_version;
  std::optional<std::string> error;
  // Which step failed, for a page that acts on it: "sshConnect", "hostKeyUnknown" (with the
  // key's fingerprint: the user may trust it), "hostKeyChanged", "sshAuth", "forwarding", or
  // "postgres" (the database server itself, reached through a tunnel).
  std::optional<std::string> error_kind;
  std::optional<std::string> host_key_fingerprint;
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

struct TestConnectionResponse {
  bool success = false;
  std::uint64_t latency_ms = 0;
  std::optional<std::string> error;
  std::optional<std::string> error_kind;
  std::optional<std::string> host_key_fingerprint;
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

struct DisconnectResponse {
  bool success = false;
};

// ---------------------------------------------------------------- query results

struct ColumnMeta {
  std::string name;
  std::string data_type;
  bool is_nullable = true;
};

// Where the reply budget cut a result; both parts stay empty when nothing was cut.
struct TruncatedValue {
  std::int64_t row = 0;    // index in the reply's rows
  std::string column;      // the column's name
  std::int64_t index = 0;  // the column's position in the row
};
struct ResultCuts {
  std::optional<std::int64_t> rows_kept;     // the rows stopped here: later rows were left out
  std::vector<TruncatedValue> values;        // values written cut short
};

// A result set larger than the reply: its rows are read in windows under `handle`
// (db_result_rows) while, and after, they arrive.
struct ResultStreamInfo {
  std::string handle;
  std::int64_t rows_received = 0;
  bool complete = false;
};

struct QueryResult {
  std::string execution_id;
  std::vector<ColumnMeta> columns;
  std::string rows_json = "[]";  // the row arrays, already written as one JSON array
  std::optional<std::int64_t> total_row_count;
  bool has_more = false;
  ResultCuts cuts{};
  std::optional<ResultStreamInfo> stream{};
};

// A notice, warning or RAISE message the server sent while a statement ran.
struct ServerNotice {
  std::string severity;  // "NOTICE", "WARNING", "INFO", ... (never translated)
  std::string message;
  std::optional<std::string> detail;
  std::optional<std::string> hint;
};

// The fields of a server error besides its text.
struct ServerErrorFields {
  std::optional<std::string> sql_state;
  // Where the server points in the run's whole text: characters (code points), from 1.
  std::optional<std::int64_t> position;
  std::optional<std::string> detail;
  std::optional<std::string> hint;
  std::optional<std::string> context;
};

// How one statement of a run's text ended. Offsets count characters (code points) of the text.
struct StatementResult {
  std::int64_t offset = 0;  // the statement's first character in the text
  std::int64_t length = 0;  // up to the end of its last token (the semicolon left out)
  std::string status;       // "completed", "cancelled" or "error"
  // "rows" (the statement returned a result set) or "command"; completed only.
  std::optional<std::string> kind;
  std::optional<std::string> command_tag;     // "INSERT 0 2", "CREATE TABLE", ...
  std::optional<std::uint64_t> rows_affected;  // the count the command tag carries
  // The rows of a "rows" statement. The last statement of a completed run has them in the
  // response's own `result` instead, so they travel once.
  std::optional<QueryResult> result;
  std::uint64_t execution_time_ms = 0;
  std::optional<std::string> error;
  std::optional<ServerErrorFields> error_fields;
  std::vector<ServerNotice> notices;
  std::int64_t notices_omitted = 0;  // sent beyond the number kept
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

struct ExecuteQueryResponse {
  std::string execution_id;
  std::string status;  // "completed", "cancelled" or "error"
  std::optional<QueryResult> result;  // the last statement's rows
  std::uint64_t execution_time_ms = 0;
  std::optional<std::string> error;  // the failed statement's text of the failure
  // The run's own session afterwards: "idle", "inTransaction" or "failed"; left out when unknown.
  std::optional<std::string> transaction_status;
  // Every statement that ran (or was cancelled, or failed), in the text's order; the first
  // failure ends the run.
  std::vector<StatementResult> statements;
  std::optional<std::int64_t> failed_statement;  // index into `statements`
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

// A window of a streamed result's rows (db_result_rows).
struct ResultRowsResponse {
  std::int64_t offset = 0;         // the first row's number
  std::string rows_json = "[]";    // the row arrays
  std::vector<TruncatedValue> truncated_values;  // rows counted from `offset`
  std::int64_t rows_received = 0;
  bool complete = false;
};

// Where a streamed result stands (db_result_status).
struct ResultStatusResponse {
  std::string status;  // "running", "completed", "cancelled" or "error"
  std::int64_t rows_received = 0;
  bool complete = false;
  std::vector<ColumnMeta> columns;
  std::optional<std::string> command_tag;
  std::uint64_t execution_time_ms = 0;
  std::optional<std::string> error;
  std::optional<ServerErrorFields> error_fields;
  std::optional<std::string> transaction_status;
};

struct ResultCloseResponse {
  bool closed = false;
};

struct CountRowsResponse {
  std::string execution_id;
  std::string status;  // "completed", "cancelled" or "error"
  std::optional<std::int64_t> count;
  std::optional<std::string> error;
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

struct CancelQueryResponse {
  bool success = false;
  std::string message;
};

// A query tab's session: closed (its transaction rolled back), or where it stands.
struct CloseSessionResponse {
  bool closed = false;
  bool rolled_back = false;
};

struct SignalBackendResponse {
  bool success = false;
  std::optional<std::string> error;
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

// Whether a running execution waits for a lock, and who holds it.
struct LockWaitResponse {
  bool waiting = false;
  std::optional<std::int64_t> blocking_pid;
  std::optional<std::string> blocking_query;
};

struct SessionStatusResponse {
  std::string transaction_status;  // "none", "idle", "active", "inTransaction" or "failed"
};

// ---------------------------------------------------------------- exports

struct ExportRowsResponse {
  std::string export_id;
  std::string status;  // "completed", "cancelled" or "error"
  std::string path;    // the chosen file; it exists only when completed
  std::int64_t row_count = 0;
  std::int64_t byte_count = 0;
  std::uint64_t elapsed_ms = 0;
  std::optional<std::string> error;
  std::optional<FailureCode> error_code;  // beside `error`: its kind
};

struct ExportProgressResponse {
  bool running = false;
  std::int64_t row_count = 0;
  std::int64_t byte_count = 0;
  std::uint64_t elapsed_ms = 0;
};

// ---------------------------------------------------------------- table data

struct GetTableDataResponse {
  std::vector<ColumnMeta> columns;
  std::string rows_json = "[]";
  std::int64_t total_count = 0;
  bool has_more = false;
  bool count_is_estimate = false;              // total_count is the planner's estimate
  bool has_previous = false;                   // rows precede the page
  std::string paging = "offset";               // "keyset" (keyed tables) or "offset"
  std::vector<std::string> key_columns;        // the key that identifies a row; empty: none
  std::vector<std::string> read_only_columns;  // generated and identity-always columns
  std::optional<std::string> read_only_reason; // why rows cannot be edited
  std::optional<PageCursor> first_cursor;      // keyset: before the page's first row
  std::optional<PageCursor> last_cursor;       // keyset: after the page's last row
  // An inheritance parent: how many tables inherit from it; their rows are not in the page
  // (nor in its count), which holds the parent's own rows only.
  std::optional<std::int64_t> excluded_child_tables;
  ResultCuts cuts{};
};

struct UpdateRowResponse {
  bool success = false;
  std::int64_t rows_affected = 0;
  std::optional<std::string> error;
  bool conflict = false;                   // the row changed or went since it was loaded
  std::optional<std::string> row_json;     // the row as written, or its current values
  std::optional<FailureCode> error_code;   // beside `error`: its kind
};

// ---------------------------------------------------------------- catalog

struct ColumnInfo {
  std::string name;
  std::string data_type;
  bool is_nullable = true;
  std::optional<std::string> default_value;
  bool is_primary_key = false;
  std::int32_t ordinal_position = 0;
};

struct GetColumnsResponse {
  std::vector<ColumnInfo> columns;
  std::vector<std::string> primary_key_columns;
};

struct DatabaseSchema {
  std::string name;
  bool is_system = false;
  std::int64_t table_count = 0;
};

struct ListSchemasResponse {
  std::vector<DatabaseSchema> schemas;
};

struct TableInfo {
  std::string schema_name;
  std::string table_name;
  std::int64_t estimated_row_count = 0;
  std::int64_t size_bytes = 0;
  bool has_oid = false;
  std::vector<std::string> primary_key_columns;
};

struct ListTablesResponse {
  std::vector<TableInfo> tables;
};

struct DatabaseFunction {
  std::string schema_name;
  std::string function_name;
  std::string arguments;
  std::string return_type;
  std::string language;
  std::optional<std::string> source;
  std::string kind;  // "function", "procedure", "aggregate" or "window"
};

struct ListFunctionsResponse {
  std::vector<DatabaseFunction> functions;
};

struct DatabaseIndex {
  std::string schema_name;
  std::string table_name;
  std::string index_name;
  std::vector<std::string> columns;
  bool is_unique = false;
  bool is_primary = false;
  std::int64_t size_bytes = 0;
  std::string index_type;
};

struct ListIndexesResponse {
  std::vector<DatabaseIndex> indexes;
};

// A relation of a schema or a partition of a table. kind: "table", "partitionedTable", "view",
// "materializedView", "foreignTable" or "sequence".
struct RelationInfo {
  std::string schema_name;
  std::string name;
  std::string kind;
  std::int64_t estimated_row_count = 0;
  std::int64_t partition_count = 0;                // a partitioned table's direct partitions
  std::optional<std::string> partition_bound;      // a partition's FOR VALUES clause
  std::optional<std::string> comment;
};

struct ListRelationsResponse {
  std::vector<RelationInfo> relations;
};

// How many objects each of a schema's categories lists, for the counts beside them: tables
// (partitioned ones among them), views, materialized views, foreign tables, sequences,
// functions, types and indexes.
struct SchemaObjectCounts {
  std::int64_t tables = 0;
  std::int64_t views = 0;
  std::int64_t materialized_views = 0;
  std::int64_t foreign_tables = 0;
  std::int64_t sequences = 0;
  std::int64_t functions = 0;
  std::int64_t types = 0;
  std::int64_t indexes = 0;
};

// A constraint or trigger of a table, a type or domain of a schema, an extension of the
// database. `detail` is the one-line summary the tree shows: a constraint's or trigger's
// definition, a type's labels, base or fields, an extension's version.
struct CatalogObject {
  std::string schema_name;
  std::optional<std::string> table_name;
  std::string name;
  std::string kind;
  std::string detail;
  std::optional<std::string> comment;
};

struct ListObjectsResponse {
  std::vector<CatalogObject> objects;
};

// The catalog as completion needs it: every relation a query can read (kind as in
// RelationInfo) with its columns in column-number order, and the functions outside the
// system schemas. `fingerprint` changes whenever a schema, relation, column or function is
// created, dropped, renamed or altered.
struct SnapshotColumn {
  std::string name;
  std::string data_type;
  bool is_nullable = true;
  bool is_primary_key = false;
};

struct SnapshotRelation {
  std::string schema_name;
  std::string name;
  std::string kind;
  std::vector<SnapshotColumn> columns;
};

struct CatalogSnapshot {
  std::string fingerprint;
  std::vector<std::string> schemas;
  std::vector<SnapshotRelation> relations;
  std::vector<DatabaseFunction> functions;
  // The asker holds the snapshot taken at `fingerprint` already: the lists are left empty
  // (written only when set).
  bool unchanged = false;
};

struct ObjectProperty {
  std::string name;
  std::string value;
};

// The SQL that re-creates an object, and what the object view shows beside it.
struct ObjectDdlResponse {
  std::string ddl;
  std::vector<ObjectProperty> properties;
};

struct DatabaseUser {
  std::string name;
  bool is_superuser = false;
  bool can_login = false;
  bool can_create_db = false;
  bool can_create_role = false;
  std::vector<std::string> member_of;
};

struct ListUsersResponse {
  std::vector<DatabaseUser> users;
};

// One database of the server. `reason` says why the user cannot connect to it (nullopt when
// they can); its size is known only where they may connect.
struct DatabaseInfo {
  std::string name;
  std::string encoding;
  std::optional<std::int64_t> size_bytes;
  bool is_template = false;
  bool is_default = false;  // the database the server's settings name
  std::optional<std::string> reason;
};

struct ListDatabasesResponse {
  std::vector<DatabaseInfo> databases;
};

struct ReleaseDatabaseResponse {
  bool released = false;  // the database had sessions open, now closed
};

struct DatabaseStats {
  std::string database_name;
  std::int64_t size_bytes = 0;
  std::int64_t table_count = 0;
  std::int64_t index_count = 0;
  std::int64_t active_connections = 0;
  std::int64_t max_connections = 0;
  std::string postgres_version;
};

struct GetStatsResponse {
  DatabaseStats stats;
};

struct FunctionSourceResponse {
  std::string source;
  std::string language;
};

// ---------------------------------------------------------------- credential vault

struct StoredCredential {
  std::string secret;
};

// Whether the desktop's Secret Service can keep passwords; `reason` says why not.
struct VaultStatus {
  bool available = false;
  std::string backend = "secret-service";
  std::optional<std::string> reason;  // when not available
};

// ---------------------------------------------------------------- JSON form

void write_json(JsonWriter& w, const ConnectResponse& r);
void write_json(JsonWriter& w, const TestConnectionResponse& r);
void write_json(JsonWriter& w, const DisconnectResponse& r);
void write_json(JsonWriter& w, const ColumnMeta& r);
void write_json(JsonWriter& w, const QueryResult& r);
void write_json(JsonWriter& w, const ExecuteQueryResponse& r);
void write_json(JsonWriter& w, const CancelQueryResponse& r);
void write_json(JsonWriter& w, const CloseSessionResponse& r);
void write_json(JsonWriter& w, const SessionStatusResponse& r);
void write_json(JsonWriter& w, const SignalBackendResponse& r);
void write_json(JsonWriter& w, const LockWaitResponse& r);
void write_json(JsonWriter& w, const CountRowsResponse& r);
void write_json(JsonWriter& w, ResultRowsResponse&& r);
void write_json(JsonWriter& w, const ResultStatusResponse& r);
void write_json(JsonWriter& w, const ResultCloseResponse& r);
void write_json(JsonWriter& w, const ExportRowsResponse& r);
void write_json(JsonWriter& w, const ExportProgressResponse& r);
void write_json(JsonWriter& w, const GetTableDataResponse& r);
// The records that carry rows, written from a temporary: the JSON text is built inside the
// rows' own buffer, so the rows are not copied.
void write_json(JsonWriter& w, QueryResult&& r);
void write_json(JsonWriter& w, ExecuteQueryResponse&& r);
void write_json(JsonWriter& w, GetTableDataResponse&& r);
void write_json(JsonWriter& w, const UpdateRowResponse& r);
void write_json(JsonWriter& w, const ColumnInfo& r);
void write_json(JsonWriter& w, const GetColumnsResponse& r);
void write_json(JsonWriter& w, const DatabaseSchema& r);
void write_json(JsonWriter& w, const ListSchemasResponse& r);
void write_json(JsonWriter& w, const TableInfo& r);
void write_json(JsonWriter& w, const ListTablesResponse& r);
void write_json(JsonWriter& w, const DatabaseFunction& r);
void write_json(JsonWriter& w, const ListFunctionsResponse& r);
void write_json(JsonWriter& w, const DatabaseIndex& r);
void write_json(JsonWriter& w, const ListIndexesResponse& r);
void write_json(JsonWriter& w, const RelationInfo& r);
void write_json(JsonWriter& w, const ListRelationsResponse& r);
void write_json(JsonWriter& w, const CatalogObject& r);
void write_json(JsonWriter& w, const ListObjectsResponse& r);
void write_json(JsonWriter& w, const SnapshotColumn& r);
void write_json(JsonWriter& w, const SnapshotRelation& r);
void write_json(JsonWriter& w, const SchemaObjectCounts& r);
void write_json(JsonWriter& w, const CatalogSnapshot& r);
void write_json(JsonWriter& w, const ObjectProperty& r);
void write_json(JsonWriter& w, const ObjectDdlResponse& r);
void write_json(JsonWriter& w, const DatabaseUser& r);
void write_json(JsonWriter& w, const ListUsersResponse& r);
void write_json(JsonWriter& w, const DatabaseInfo& r);
void write_json(JsonWriter& w, const ListDatabasesResponse& r);
void write_json(JsonWriter& w, const ReleaseDatabaseResponse& r);
void write_json(JsonWriter& w, const DatabaseStats& r);
void write_json(JsonWriter& w, const GetStatsResponse& r);
void write_json(JsonWriter& w, const FunctionSourceResponse& r);
void write_json(JsonWriter& w, const StoredCredential& r);
void write_json(JsonWriter& w, const VaultStatus& r);

// The JSON text of any record above; a temporary record may lend its buffers to the text.
template <typename Record>
std::string to_json_text(Record&& record) {
  JsonWriter w;
  write_json(w, std::forward<Record>(record));
  return w.take();
}

}  // namespace vantora
