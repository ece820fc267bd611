/*
 * Answers requests about a database's catalog: listings, counts, an object's DDL and a snapshot of
 * the whole. Arguments, the optional database included, are decoded before the session is awaited,
 * so a bad request does no work on the server. Names are then moved into the query function, and
 * its records are written as JSON text. The snapshot command adds two shortcuts ahead of its
 * query, both decided by a fingerprint of the catalog: a short reply when the caller is already up
 * to date, and a stored text when a file has one.
 */
#include "commands/catalog_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "commands/snapshot_cache.h"
#include "queries/catalog.h"
#include "queries/catalog_objects.h"
#include "queries/catalog_snapshot.h"
#include "queries/object_ddl.h"
#include "runtime/run_blocking.h"

namespace vantora {

// Each command: decode, hold the metadata session of the database named (the server's default
// database when none is), run, write the record.

asio::awaitable<std::string> db_get_table_columns(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_table_columns", args);
  auto schema_name = arguments.string("schemaName");
  auto table_name = arguments.string("tableName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  // The query returns an outcome rather than a plain list, so its failure has to be unwrapped
  // below, where it leaves as a CommandError. The plain listings have no such step.
  auto columns =
      co_await get_table_columns(session,
                                 std::move(schema_name), std::move(table_name));
  co_return to_json_text(std::move(columns).value_or_throw<CommandError>());
}

asio::awaitable<std::string> db_list_schemas(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_schemas", args);
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto schemas = co_await list_schemas(session);
  co_return to_json_text(schemas);
}

asio::awaitable<std::string> db_list_tables(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_tables", args);
  auto schema_name = arguments.string("schemaName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto tables = co_await list_tables(session,
                                     std::move(schema_name));
  co_return to_json_text(tables);
}

asio::awaitable<std::string> db_list_functions(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_functions", args);
  // Absence, or null, travels on as nullopt, which stays distinct from an empty schema name.
  auto schema_name = arguments.optional_string("schemaName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto functions = co_await list_functions(session,
                                           std::move(schema_name));
  co_return to_json_text(functions);
}

asio::awaitable<std::string> db_list_indexes(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_indexes", args);
  // The two filters are decoded independently: a table name without a schema name is accepted here
  // and handed on as it is.
  auto schema_name = arguments.optional_string("schemaName");
  auto table_name = arguments.optional_string("tableName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto indexes = co_await list_indexes(session,
                                       std::move(schema_name), std::move(table_name));
  co_return to_json_text(indexes);
}

asio::awaitable<std::string> db_list_relations(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_relations", args);
  auto schema_name = arguments.string("schemaName");
  auto name_contains = arguments.optional_string("nameContains");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  co_return to_json_text(
      co_await list_relations(session, std::move(schema_name), std::move(name_contains)));
}

namespace {

// A listing of one table's parts (`list` takes the session, schema and table name) on the
// metadata session of the server's database.
template <typename List>
asio::awaitable<std::string> table_listing(DbState& state, const Arguments& arguments, List list) {
  // The reader is held by reference across the awaits below, so it must live until this coroutine
  // ends. The callers keep it in their own frame and await the listing to its end.
  auto schema_name = arguments.string("schemaName");
  auto table_name = arguments.string("tableName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto listed = co_await list(session, std::move(schema_name), std::move(table_name));
  co_return to_json_text(listed);
}

}  // namespace

asio::awaitable<std::string> db_list_partitions(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_partitions", args);
  // Awaited here rather than handed back as an awaitable: `arguments` lives in this frame, and the
  // listing reads it only once it is started.
  co_return co_await table_listing(state, arguments, list_partitions);
}

asio::awaitable<std::string> db_list_constraints(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_constraints", args);
  co_return co_await table_listing(state, arguments, list_constraints);
}

asio::awaitable<std::string> db_list_triggers(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_triggers", args);
  co_return co_await table_listing(state, arguments, list_triggers);
}

asio::awaitable<std::string> db_count_schema_objects(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_count_schema_objects", args);
  auto schema_name = arguments.string("schemaName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  co_return to_json_text(co_await count_schema_objects(session, std::move(schema_name)));
}

asio::awaitable<std::string> db_list_types(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_types", args);
  auto schema_name = arguments.string("schemaName");
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  co_return to_json_text(co_await list_types(session, std::move(schema_name)));
}

asio::awaitable<std::string> db_list_extensions(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_extensions", args);
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  co_return to_json_text(co_await list_extensions(session));
}

asio::awaitable<std::string> db_catalog_snapshot(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_catalog_snapshot", args);
  const auto server_id = arguments.string("serverId");
  // The server itself is fetched, not just its metadata session, because the name of the cache
  // file is derived from the server's request.
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));
  auto session = co_await server->metadata();
  // The stored snapshot while the catalog is as it was; else a new one, stored for next time.
  const auto file = snapshot_cache_file(server->request());
  // Taken afresh on each call, before either shortcut, since both the caller's copy and the stored
  // file are judged by it.
  const auto fingerprint = co_await catalog_fingerprint(session);
  // An absent knownFingerprint is nullopt and equals no string, so a caller without a copy goes on
  // to the full answer. On a match the reply carries the fingerprint and the unchanged flag, with
  // the other fields left at their defaults, and no file is read.
  if (arguments.optional_string("knownFingerprint") == fingerprint) {
    CatalogSnapshot unchanged;
    unchanged.fingerprint = fingerprint;
    unchanged.unchanged = true;
    co_return to_json_text(std::move(unchanged));
  }
  const auto files = state.snapshot_files.get_executor();
  // Each call is named before it is awaited: a lambda made inside a co_await expression is
  // destroyed twice by GCC 12.
  if (file) {
    // The path and fingerprint are captured by value, so the task on the file executor does not
    // depend on locals of this coroutine.
    auto read = [file = *file, fingerprint] { return read_cached_snapshot(file, fingerprint); };
    auto stored = co_await run_blocking(files, std::move(read));
    // The stored text is already the complete reply and goes out without being parsed. An empty
    // result falls through to the query.
    if (stored) co_return std::move(*stored);
  }
  auto snapshot = co_await catalog_snapshot(session);
  // The text must be made before the fingerprint is moved out of the snapshot below, or the reply
  // would be written from a moved-from field.
  auto text = to_json_text(snapshot);
  if (file) {
    // The text goes to the file's thread and comes back with its answer: no copy of megabytes.
    auto write = [file = *file, taken_at = std::move(snapshot.fingerprint), text = std::move(text)]() mutable {
      write_cached_snapshot(file, taken_at, text);
      // The move has to follow the write, which still reads the text. It also is why the lambda is
      // mutable: captured values are const otherwise, and the return would copy.
      return std::move(text);
    };
    // The reply waits for the write to finish, because the text is away in the lambda until then.
    // Without a cache file this step is skipped and the text is returned directly.
    text = co_await run_blocking(files, std::move(write));
  }
  co_return text;
}

asio::awaitable<std::string> db_get_object_ddl(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_object_ddl", args);
  // A missing schema becomes an empty string, while a missing table name or argument list stays
  // nullopt. So for `arguments`, an empty string and no value remain two different requests to the
  // query.
  ObjectName name{
      .kind = arguments.string("kind"),
      .schema_name = arguments.optional_string("schemaName").value_or(""),
      .name = arguments.string("name"),
      .table_name = arguments.optional_string("tableName"),
      .arguments = arguments.optional_string("arguments"),
  };
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto ddl = co_await get_object_ddl(session, std::move(name));
  // A failed outcome is thrown as a CommandError here, so only a finished DDL record is written as
  // JSON.
  co_return to_json_text(std::move(ddl).value_or_throw<CommandError>());
}

}  // namespace vantora
