/*
 * Turns result records into JSON text, one write_json overload per record type, each of which
 * opens an object, writes key and value pairs in a fixed order and closes it. A caller such as
 * to_json_text creates the JsonWriter, and overload resolution picks the writer by the record's
 * type and by whether it is a temporary. Records nest by calling write_json again on the same
 * writer, which is the only state passed along, so each key must be followed by exactly one value
 * and each begin by its end. Shapes shared by several records sit in the helpers of the unnamed
 * namespace. Row data arrives already written as JSON and is inserted raw; for temporaries its
 * buffer is handed over instead of copied.
 */
#include "types/records.h"

#include <string_view>
#include <utility>

namespace vantora {
namespace {

// Writes a bare array as the value of a key the caller has just written. An empty vector gives [],
// so the member is present even when there is nothing to list.
void write_strings(JsonWriter& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const auto& item : items) w.string(item);
  w.end_array();
}

// Writes the one-member object that the list responses share, for example {"schemas":[...]}. Each
// item goes to the write_json overload for Record, so a new list type needs such an overload for
// its item.
template <typename Record>
void write_list(JsonWriter& w, const char* member, const std::vector<Record>& items) {
  w.begin_object();
  w.key(member);
  w.begin_array();
  for (const auto& item : items) write_json(w, item);
  w.end_array();
  w.end_object();
}

// Writes the key together with its value, unlike write_strings, so the caller must not write the
// key first. The check comes before the key because a key without a value would break the object.
// Presence alone decides: an optional holding an empty string is still written, as "".
void write_optional(JsonWriter& w, const char* member, const std::optional<std::string>& value) {
  if (!value) return;
  w.key(member);
  w.string(*value);
}

// Writes the array only; the caller writes the key. Query results, table pages and stream status
// share it, so their column objects have the same form.
void write_columns(JsonWriter& w, const std::vector<ColumnMeta>& columns) {
  w.begin_array();
  for (const auto& column : columns) write_json(w, column);
  w.end_array();
}

// Present only when the budget cut something: "rowsTruncatedAt" (rows kept) and
// "truncatedValues" ([{row, column, index}]).
void write_cuts(JsonWriter& w, const ResultCuts& cuts) {
  // Adds members to the object the caller has open rather than opening one of its own. The test is
  // for presence, not for a nonzero count: a result cut to no rows at all still gets
  // "rowsTruncatedAt":0.
  if (cuts.rows_kept) { w.key("rowsTruncatedAt"); w.int64(*cuts.rows_kept); }
  if (cuts.values.empty()) return;
  w.key("truncatedValues");
  w.begin_array();
  // Each entry locates one shortened value. With row 3, column "body" and index 1 it reads
  // {"row":3,"column":"body","index":1}; the index tells columns apart when two share a name.
  for (const auto& value : cuts.values) {
    w.begin_object();
    w.key("row"); w.int64(value.row);
    w.key("column"); w.string(value.column);
    w.key("index"); w.int64(value.index);
    w.end_object();
  }
  w.end_array();
}

// Distinguishes two kinds of absence: a missing cursor leaves the whole member out, while a
// missing value inside a cursor is written as null. A cursor of "5" and nullopt becomes
// ["5",null], so the position of each ordering column is kept.
void write_cursor(JsonWriter& w, const char* member, const std::optional<PageCursor>& cursor) {
  if (!cursor) return;
  w.key(member);
  w.begin_array();
  for (const auto& value : *cursor) {
    if (value) {
      w.string(*value);
    } else {
      w.null();
    }
  }
  w.end_array();
}

// `rows` is the result's row text: copied when a string_view, its buffer taken when a string.
template <typename RowsText>
void write_query_result(JsonWriter& w, const QueryResult& r, RowsText&& rows) {
  w.begin_object();
  w.key("executionId"); w.string(r.execution_id);
  w.key("columns"); write_columns(w, r.columns);
  // raw inserts the text as it stands, where string would turn the array into one quoted string.
  // The text must therefore be a complete JSON value, which the field's default "[]" already is.
  w.key("rows"); w.raw(std::forward<RowsText>(rows));
  if (r.total_row_count) { w.key("totalRowCount"); w.int64(*r.total_row_count); }
  w.key("hasMore"); w.boolean(r.has_more);
  write_cuts(w, r.cuts);
  // Present only for a result whose rows can be read further under the handle; its absence tells
  // the reader that there is no stream to follow.
  if (r.stream) {
    w.key("stream");
    w.begin_object();
    w.key("handle"); w.string(r.stream->handle);
    w.key("rowsReceived"); w.int64(r.stream->rows_received);
    w.key("complete"); w.boolean(r.stream->complete);
    w.end_object();
  }
  w.end_object();
}

void write_notice(JsonWriter& w, const ServerNotice& n) {
  w.begin_object();
  w.key("severity"); w.string(n.severity);
  w.key("message"); w.string(n.message);
  write_optional(w, "detail", n.detail);
  write_optional(w, "hint", n.hint);
  w.end_object();
}

// With no field set this still writes an object, {}, because the caller has already written the
// key and needs a value after it.
void write_error_fields(JsonWriter& w, const ServerErrorFields& f) {
  w.begin_object();
  write_optional(w, "sqlState", f.sql_state);
  if (f.position) { w.key("position"); w.int64(*f.position); }
  write_optional(w, "detail", f.detail);
  write_optional(w, "hint", f.hint);
  write_optional(w, "context", f.context);
  w.end_object();
}

// Sends the code by name rather than by its enum number. It adds a member to the open object, and
// is independent of "error": neither is checked against the other.
void write_failure_code(JsonWriter& w, const std::optional<FailureCode>& code) {
  if (code) { w.key("errorCode"); w.string(failure_code_name(*code)); }
}

// Writes one entry of the "statements" array. The optional members depend on what the record
// holds, not on its status, so the code that fills the record decides which of them appear.
void write_statement_result(JsonWriter& w, const StatementResult& s) {
  w.begin_object();
  w.key("offset"); w.int64(s.offset);
  w.key("length"); w.int64(s.length);
  w.key("status"); w.string(s.status);
  write_optional(w, "kind", s.kind);
  write_optional(w, "commandTag", s.command_tag);
  if (s.rows_affected) { w.key("rowsAffected"); w.uint64(*s.rows_affected); }
  // The statement is const here, so its rows are passed as a view and copied, even when the whole
  // response is written from a temporary. Only the response's own result has its buffer handed
  // over.
  if (s.result) { w.key("result"); write_query_result(w, *s.result, std::string_view(s.result->rows_json)); }
  w.key("executionTimeMs"); w.uint64(s.execution_time_ms);
  write_optional(w, "error", s.error);
  write_failure_code(w, s.error_code);
  if (s.error_fields) { w.key("errorFields"); write_error_fields(w, *s.error_fields); }
  // Notices are written even when there are none, as [], whereas the omitted count appears only
  // when positive: 0 gives no member, 12 gives "noticesOmitted":12.
  w.key("notices");
  w.begin_array();
  for (const auto& notice : s.notices) write_notice(w, notice);
  w.end_array();
  if (s.notices_omitted > 0) { w.key("noticesOmitted"); w.int64(s.notices_omitted); }
  w.end_object();
}

// Leaves the writing of the result to `write_result`, so the copying and the moving overload share
// everything else. The callback runs at most once, after its key is written, and must write
// exactly one value. It may empty the result's rows, since nothing after it reads r.result.
template <typename WriteResult>
void write_execute_response(JsonWriter& w, const ExecuteQueryResponse& r, WriteResult write_result) {
  w.begin_object();
  w.key("executionId"); w.string(r.execution_id);
  w.key("status"); w.string(r.status);
  if (r.result) { w.key("result"); write_result(*r.result); }
  w.key("executionTimeMs"); w.uint64(r.execution_time_ms);
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  write_optional(w, "transactionStatus", r.transaction_status);
  // An empty list is left out altogether, unlike the notices of a statement, so a reader must
  // accept a response without "statements".
  if (!r.statements.empty()) {
    w.key("statements");
    w.begin_array();
    for (const auto& statement : r.statements) write_statement_result(w, statement);
    w.end_array();
  }
  // An index from 0 into the array above: 2 means the third statement. Presence is tested, so a
  // failure of the first statement is written as 0 and not dropped.
  if (r.failed_statement) { w.key("failedStatement"); w.int64(*r.failed_statement); }
  w.end_object();
}

// `rows` is the page's row text: copied when a string_view, its buffer taken when a string.
template <typename RowsText>
void write_table_page(JsonWriter& w, const GetTableDataResponse& r, RowsText&& rows) {
  w.begin_object();
  w.key("columns"); write_columns(w, r.columns);
  w.key("rows"); w.raw(std::forward<RowsText>(rows));
  w.key("totalCount"); w.int64(r.total_count);
  w.key("hasMore"); w.boolean(r.has_more);
  w.key("countIsEstimate"); w.boolean(r.count_is_estimate);
  w.key("hasPrevious"); w.boolean(r.has_previous);
  w.key("paging"); w.string(r.paging);
  w.key("keyColumns"); write_strings(w, r.key_columns);
  w.key("readOnlyColumns"); write_strings(w, r.read_only_columns);
  write_optional(w, "readOnlyReason", r.read_only_reason);
  // Each cursor is left out on its own when it is not set, so a page may carry both, one or
  // neither.
  write_cursor(w, "firstCursor", r.first_cursor);
  write_cursor(w, "lastCursor", r.last_cursor);
  if (r.excluded_child_tables) {
    w.key("excludedChildTables");
    w.int64(*r.excluded_child_tables);
  }
  write_cuts(w, r.cuts);
  w.end_object();
}

}  // namespace

// Gives the sslmode spelling libpq uses, with hyphens in the two verify modes. The strings are
// literals, so the caller never frees them.
const char* ssl_mode_name(SslMode mode) {
  switch (mode) {
    case SslMode::Disable: return "disable";
    case SslMode::Prefer: return "prefer";
    case SslMode::Require: return "require";
    case SslMode::VerifyCa: return "verify-ca";
    case SslMode::VerifyFull: return "verify-full";
  }
  // Reached only for a value outside the listed cases. An enumerator added without its own case
  // would also end here and be reported as "prefer".
  return "prefer";
}

// "serverVersion" is written whatever the outcome, as "" when the record never got one. Readers
// should go by "success", since the error members are written from their own optionals without
// regard to it.
void write_json(JsonWriter& w, const ConnectResponse& r) {
  w.begin_object();
  w.key("success"); w.boolean(r.success);
  w.key("serverVersion"); w.string(r.server_version);
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  write_optional(w, "errorKind", r.error_kind);
  write_optional(w, "hostKeyFingerprint", r.host_key_fingerprint);
  w.end_object();
}

void write_json(JsonWriter& w, const TestConnectionResponse& r) {
  w.begin_object();
  w.key("success"); w.boolean(r.success);
  w.key("latencyMs"); w.uint64(r.latency_ms);
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  write_optional(w, "errorKind", r.error_kind);
  write_optional(w, "hostKeyFingerprint", r.host_key_fingerprint);
  w.end_object();
}

void write_json(JsonWriter& w, const DisconnectResponse& r) {
  w.begin_object();
  w.key("success"); w.boolean(r.success);
  w.end_object();
}

// Called through write_columns, so a member added here shows up in query results, table pages and
// stream status alike.
void write_json(JsonWriter& w, const ColumnMeta& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("dataType"); w.string(r.data_type);
  w.key("isNullable"); w.boolean(r.is_nullable);
  w.end_object();
}

// Copying form, chosen for a record that must stay usable afterwards: the rows go in as a view and
// r is unchanged.
void write_json(JsonWriter& w, const QueryResult& r) { write_query_result(w, r, std::string_view(r.rows_json)); }

// Inside the function r is a named variable, so it binds to the const parameter while the move
// only casts rows_json to an rvalue. The buffer changes hands later, in the raw call, which is why
// the members written before and after it can still be read from r.
void write_json(JsonWriter& w, QueryResult&& r) { write_query_result(w, r, std::move(r.rows_json)); }

void write_json(JsonWriter& w, const ExecuteQueryResponse& r) {
  write_execute_response(w, r, [&w](const QueryResult& result) { write_json(w, result); });
}

// The callback ignores its const argument and reaches the same result through the captured r,
// because a const object cannot give up its buffer. Moving *r.result selects the QueryResult&&
// overload; the optional itself stays engaged.
void write_json(JsonWriter& w, ExecuteQueryResponse&& r) {
  write_execute_response(w, r, [&w, &r](const QueryResult&) { write_json(w, std::move(*r.result)); });
}

// Takes a temporary only, so a caller holding a named record has to move it in and must not use
// its rows or truncated values afterwards.
void write_json(JsonWriter& w, ResultRowsResponse&& r) {
  w.begin_object();
  w.key("offset"); w.int64(r.offset);
  w.key("rows"); w.raw(std::move(r.rows_json));
  // Wraps the list in a ResultCuts to reuse write_cuts. rows_kept stays empty, so a window never
  // has "rowsTruncatedAt". Row numbers count within the window: with offset 500, an entry with row
  // 3 means row 503 of the stream.
  ResultCuts cuts;
  cuts.values = std::move(r.truncated_values);
  write_cuts(w, cuts);
  w.key("rowsReceived"); w.int64(r.rows_received);
  w.key("complete"); w.boolean(r.complete);
  w.end_object();
}

// Reports progress and columns but no rows; those are fetched separately as windows. The columns
// are [] until the record has some.
void write_json(JsonWriter& w, const ResultStatusResponse& r) {
  w.begin_object();
  w.key("status"); w.string(r.status);
  w.key("rowsReceived"); w.int64(r.rows_received);
  w.key("complete"); w.boolean(r.complete);
  w.key("columns"); write_columns(w, r.columns);
  write_optional(w, "commandTag", r.command_tag);
  w.key("executionTimeMs"); w.uint64(r.execution_time_ms);
  write_optional(w, "error", r.error);
  if (r.error_fields) { w.key("errorFields"); write_error_fields(w, *r.error_fields); }
  write_optional(w, "transactionStatus", r.transaction_status);
  w.end_object();
}

void write_json(JsonWriter& w, const ResultCloseResponse& r) {
  w.begin_object();
  w.key("closed"); w.boolean(r.closed);
  w.end_object();
}

void write_json(JsonWriter& w, const CancelQueryResponse& r) {
  w.begin_object();
  w.key("success"); w.boolean(r.success);
  w.key("message"); w.string(r.message);
  w.end_object();
}

void write_json(JsonWriter& w, const CloseSessionResponse& r) {
  w.begin_object();
  w.key("closed"); w.boolean(r.closed);
  w.key("rolledBack"); w.boolean(r.rolled_back);
  w.end_object();
}

void write_json(JsonWriter& w, const SessionStatusResponse& r) {
  w.begin_object();
  w.key("transactionStatus"); w.string(r.transaction_status);
  w.end_object();
}

void write_json(JsonWriter& w, const SignalBackendResponse& r) {
  w.begin_object();
  w.key("success"); w.boolean(r.success);
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  w.end_object();
}

void write_json(JsonWriter& w, const LockWaitResponse& r) {
  w.begin_object();
  w.key("waiting"); w.boolean(r.waiting);
  if (r.blocking_pid) { w.key("blockingPid"); w.int64(*r.blocking_pid); }
  write_optional(w, "blockingQuery", r.blocking_query);
  w.end_object();
}

// The count is tested for presence, so a table with no matching rows answers "count":0, while a
// count that never finished has no "count" member.
void write_json(JsonWriter& w, const CountRowsResponse& r) {
  w.begin_object();
  w.key("executionId"); w.string(r.execution_id);
  w.key("status"); w.string(r.status);
  if (r.count) { w.key("count"); w.int64(*r.count); }
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  w.end_object();
}

// The path is written for every status, including a cancelled or failed export, so its presence
// does not show that the file exists; "status" does.
void write_json(JsonWriter& w, const ExportRowsResponse& r) {
  w.begin_object();
  w.key("exportId"); w.string(r.export_id);
  w.key("status"); w.string(r.status);
  w.key("path"); w.string(r.path);
  w.key("rowCount"); w.int64(r.row_count);
  w.key("byteCount"); w.int64(r.byte_count);
  w.key("elapsedMs"); w.uint64(r.elapsed_ms);
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  w.end_object();
}

void write_json(JsonWriter& w, const ExportProgressResponse& r) {
  w.begin_object();
  w.key("running"); w.boolean(r.running);
  w.key("rowCount"); w.int64(r.row_count);
  w.key("byteCount"); w.int64(r.byte_count);
  w.key("elapsedMs"); w.uint64(r.elapsed_ms);
  w.end_object();
}

void write_json(JsonWriter& w, const GetTableDataResponse& r) {
  write_table_page(w, r, std::string_view(r.rows_json));
}

void write_json(JsonWriter& w, GetTableDataResponse&& r) { write_table_page(w, r, std::move(r.rows_json)); }

// "conflict" is written only when true, so a reader must take its absence as false. "row" is
// independent of both "success" and "conflict" and appears whenever the record holds row text.
void write_json(JsonWriter& w, const UpdateRowResponse& r) {
  w.begin_object();
  w.key("success"); w.boolean(r.success);
  w.key("rowsAffected"); w.int64(r.rows_affected);
  write_optional(w, "error", r.error);
  write_failure_code(w, r.error_code);
  if (r.conflict) {
    w.key("conflict"); w.boolean(true);
  }
  if (r.row_json) {
    // The row is already JSON, so it is inserted raw; writing it as a string would quote and
    // escape it.
    w.key("row"); w.raw(*r.row_json);
  }
  w.end_object();
}

void write_json(JsonWriter& w, const ColumnInfo& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("dataType"); w.string(r.data_type);
  w.key("isNullable"); w.boolean(r.is_nullable);
  write_optional(w, "defaultValue", r.default_value);
  w.key("isPrimaryKey"); w.boolean(r.is_primary_key);
  w.key("ordinalPosition"); w.int64(r.ordinal_position);
  w.end_object();
}

// Spelled out instead of using write_list because the object has a second member beside the list.
void write_json(JsonWriter& w, const GetColumnsResponse& r) {
  w.begin_object();
  w.key("columns");
  w.begin_array();
  for (const auto& column : r.columns) write_json(w, column);
  w.end_array();
  w.key("primaryKeyColumns"); write_strings(w, r.primary_key_columns);
  w.end_object();
}

void write_json(JsonWriter& w, const DatabaseSchema& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("isSystem"); w.boolean(r.is_system);
  w.key("tableCount"); w.int64(r.table_count);
  w.end_object();
}

void write_json(JsonWriter& w, const ListSchemasResponse& r) { write_list(w, "schemas", r.schemas); }

void write_json(JsonWriter& w, const TableInfo& r) {
  w.begin_object();
  w.key("schemaName"); w.string(r.schema_name);
  w.key("tableName"); w.string(r.table_name);
  w.key("estimatedRowCount"); w.int64(r.estimated_row_count);
  w.key("sizeBytes"); w.int64(r.size_bytes);
  w.key("hasOid"); w.boolean(r.has_oid);
  w.key("primaryKeyColumns"); write_strings(w, r.primary_key_columns);
  w.end_object();
}

void write_json(JsonWriter& w, const ListTablesResponse& r) { write_list(w, "tables", r.tables); }

// Used by both the function list and the catalog snapshot, so a change to these members alters
// both replies.
void write_json(JsonWriter& w, const DatabaseFunction& r) {
  w.begin_object();
  w.key("schemaName"); w.string(r.schema_name);
  w.key("functionName"); w.string(r.function_name);
  w.key("arguments"); w.string(r.arguments);
  w.key("returnType"); w.string(r.return_type);
  w.key("language"); w.string(r.language);
  write_optional(w, "source", r.source);
  w.key("kind"); w.string(r.kind);
  w.end_object();
}

void write_json(JsonWriter& w, const ListFunctionsResponse& r) {
  write_list(w, "functions", r.functions);
}

void write_json(JsonWriter& w, const DatabaseIndex& r) {
  w.begin_object();
  w.key("schemaName"); w.string(r.schema_name);
  w.key("tableName"); w.string(r.table_name);
  w.key("indexName"); w.string(r.index_name);
  w.key("columns"); write_strings(w, r.columns);
  w.key("isUnique"); w.boolean(r.is_unique);
  w.key("isPrimary"); w.boolean(r.is_primary);
  w.key("sizeBytes"); w.int64(r.size_bytes);
  w.key("indexType"); w.string(r.index_type);
  w.end_object();
}

void write_json(JsonWriter& w, const ListIndexesResponse& r) { write_list(w, "indexes", r.indexes); }

void write_json(JsonWriter& w, const RelationInfo& r) {
  w.begin_object();
  w.key("schemaName"); w.string(r.schema_name);
  w.key("name"); w.string(r.name);
  w.key("kind"); w.string(r.kind);
  w.key("estimatedRowCount"); w.int64(r.estimated_row_count);
  w.key("partitionCount"); w.int64(r.partition_count);
  write_optional(w, "partitionBound", r.partition_bound);
  write_optional(w, "comment", r.comment);
  w.end_object();
}

void write_json(JsonWriter& w, const ListRelationsResponse& r) {
  write_list(w, "relations", r.relations);
}

void write_json(JsonWriter& w, const SchemaObjectCounts& r) {
  w.begin_object();
  w.key("tables"); w.int64(r.tables);
  w.key("views"); w.int64(r.views);
  w.key("materializedViews"); w.int64(r.materialized_views);
  w.key("foreignTables"); w.int64(r.foreign_tables);
  w.key("sequences"); w.int64(r.sequences);
  w.key("functions"); w.int64(r.functions);
  w.key("types"); w.int64(r.types);
  w.key("indexes"); w.int64(r.indexes);
  w.end_object();
}

void write_json(JsonWriter& w, const CatalogObject& r) {
  w.begin_object();
  w.key("schemaName"); w.string(r.schema_name);
  write_optional(w, "tableName", r.table_name);
  w.key("name"); w.string(r.name);
  w.key("kind"); w.string(r.kind);
  w.key("detail"); w.string(r.detail);
  write_optional(w, "comment", r.comment);
  w.end_object();
}

void write_json(JsonWriter& w, const ListObjectsResponse& r) { write_list(w, "objects", r.objects); }

void write_json(JsonWriter& w, const SnapshotColumn& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("dataType"); w.string(r.data_type);
  w.key("isNullable"); w.boolean(r.is_nullable);
  w.key("isPrimaryKey"); w.boolean(r.is_primary_key);
  w.end_object();
}

void write_json(JsonWriter& w, const SnapshotRelation& r) {
  w.begin_object();
  w.key("schemaName"); w.string(r.schema_name);
  w.key("name"); w.string(r.name);
  w.key("kind"); w.string(r.kind);
  w.key("columns");
  w.begin_array();
  for (const auto& column : r.columns) write_json(w, column);
  w.end_array();
  w.end_object();
}

// Nested relations write their own columns through the SnapshotColumn overload. All three lists
// are written even when empty, so when "unchanged" is present, the reader must keep its own copy
// rather than take the [] values as an empty catalog.
void write_json(JsonWriter& w, const CatalogSnapshot& r) {
  w.begin_object();
  w.key("fingerprint"); w.string(r.fingerprint);
  w.key("schemas"); write_strings(w, r.schemas);
  w.key("relations");
  w.begin_array();
  for (const auto& relation : r.relations) write_json(w, relation);
  w.end_array();
  w.key("functions");
  w.begin_array();
  for (const auto& function : r.functions) write_json(w, function);
  w.end_array();
  if (r.unchanged) {
    w.key("unchanged"); w.boolean(true);
  }
  w.end_object();
}

void write_json(JsonWriter& w, const ObjectProperty& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("value"); w.string(r.value);
  w.end_object();
}

void write_json(JsonWriter& w, const ObjectDdlResponse& r) {
  w.begin_object();
  w.key("ddl"); w.string(r.ddl);
  w.key("properties");
  w.begin_array();
  for (const auto& property : r.properties) write_json(w, property);
  w.end_array();
  w.end_object();
}

// The role flags are written whether true or false, and "memberOf" is [] for a user in no role.
void write_json(JsonWriter& w, const DatabaseUser& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("isSuperuser"); w.boolean(r.is_superuser);
  w.key("canLogin"); w.boolean(r.can_login);
  w.key("canCreateDb"); w.boolean(r.can_create_db);
  w.key("canCreateRole"); w.boolean(r.can_create_role);
  w.key("memberOf"); write_strings(w, r.member_of);
  w.end_object();
}

void write_json(JsonWriter& w, const ListUsersResponse& r) { write_list(w, "users", r.users); }

void write_json(JsonWriter& w, const DatabaseInfo& r) {
  w.begin_object();
  w.key("name"); w.string(r.name);
  w.key("encoding"); w.string(r.encoding);
  w.key("sizeBytes");
  // Unlike other optional members in these writers, an unknown size keeps its key and is written
  // as null, so it is not mistaken for a size of 0.
  if (r.size_bytes) w.int64(*r.size_bytes); else w.null();
  w.key("isTemplate"); w.boolean(r.is_template);
  w.key("isDefault"); w.boolean(r.is_default);
  // Derived rather than stored: no reason means the user can connect. A record with a reason gives
  // "canConnect":false followed by "reason". Even an empty string counts as a reason, so the field
  // must be left unset for a database that accepts the user.
  w.key("canConnect"); w.boolean(!r.reason);
  write_optional(w, "reason", r.reason);
  w.end_object();
}

void write_json(JsonWriter& w, const ListDatabasesResponse& r) { write_list(w, "databases", r.databases); }

void write_json(JsonWriter& w, const ReleaseDatabaseResponse& r) {
  w.begin_object();
  w.key("released"); w.boolean(r.released);
  w.end_object();
}

void write_json(JsonWriter& w, const DatabaseStats& r) {
  w.begin_object();
  w.key("databaseName"); w.string(r.database_name);
  w.key("sizeBytes"); w.int64(r.size_bytes);
  w.key("tableCount"); w.int64(r.table_count);
  w.key("indexCount"); w.int64(r.index_count);
  w.key("activeConnections"); w.int64(r.active_connections);
  w.key("maxConnections"); w.int64(r.max_connections);
  w.key("postgresVersion"); w.string(r.postgres_version);
  w.end_object();
}

// Wraps the statistics in a "stats" member instead of writing them at the top level.
void write_json(JsonWriter& w, const GetStatsResponse& r) {
  w.begin_object();
  w.key("stats"); write_json(w, r.stats);
  w.end_object();
}

void write_json(JsonWriter& w, const FunctionSourceResponse& r) {
  w.begin_object();
  w.key("source"); w.string(r.source);
  w.key("language"); w.string(r.language);
  w.end_object();
}

// The secret goes into the text in readable form, so the resulting JSON is as sensitive as the
// credential itself.
void write_json(JsonWriter& w, const StoredCredential& r) {
  w.begin_object();
  w.key("secret"); w.string(r.secret);
  w.end_object();
}

// "available" and "reason" are written independently; whoever fills the record keeps them
// consistent.
void write_json(JsonWriter& w, const VaultStatus& r) {
  w.begin_object();
  w.key("available"); w.boolean(r.available);
  w.key("backend"); w.string(r.backend);
  write_optional(w, "reason", r.reason);
  w.end_object();
}

}  // namespace vantora
