// db_get_table_columns, db_list_schemas, db_list_tables, db_list_functions, db_list_indexes;
// the counts beside a schema's categories, db_count_schema_objects; the tree's other objects:
// db_list_relations, db_list_partitions, db_list_constraints, db_list_triggers, db_list_types,
// db_list_extensions; db_catalog_snapshot, the whole database for completion; and
// db_get_object_ddl.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// `state` and `args` are taken by reference and read after the coroutine starts, so here and below
// both must stay alive until the awaited call completes.
asio::awaitable<std::string> db_get_table_columns(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_schemas(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_tables(DbState& state, const nlohmann::json& args);
// schemaName may be left out, unlike for tables, types and relations, which require it.
asio::awaitable<std::string> db_list_functions(DbState& state, const nlohmann::json& args);
// Both schemaName and tableName are optional filters.
asio::awaitable<std::string> db_list_indexes(DbState& state, const nlohmann::json& args);
// schemaName is required; nameContains is optional.
asio::awaitable<std::string> db_list_relations(DbState& state, const nlohmann::json& args);
// Like the constraints and triggers below, needs both schemaName and tableName.
asio::awaitable<std::string> db_list_partitions(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_constraints(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_triggers(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_count_schema_objects(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_types(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_extensions(DbState& state, const nlohmann::json& args);
// A caller that passes the current fingerprint as knownFingerprint gets a short "unchanged" record
// instead of the snapshot.
asio::awaitable<std::string> db_catalog_snapshot(DbState& state, const nlohmann::json& args);
// kind and name are required; schemaName, tableName and arguments are optional.
asio::awaitable<std::string> db_get_object_ddl(DbState& state, const nlohmann::json& args);

}  // namespace vantora
