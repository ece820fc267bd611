// The catalog statements of the tree's other objects: the relations of a schema of every kind,
// the partitions of a table, a table's constraints and triggers, a schema's types and domains,
// the database's extensions. Each runs one statement on the session it is given; a name with
// a zero byte names nothing (an empty list, nothing sent). Failures of the statement are
// thrown as ConnectionError.
#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "connection/connection_manager.h"
#include "types/records.h"

namespace vantora {

// Tables, partitioned tables, views, materialized views, foreign tables and sequences, by
// name. Partitions are left out (they are listed under their parent), and so are the
// sequences behind identity columns, which belong to their column. With `name_contains`, only
// those whose name holds that text, compared without regard to case; the text is matched as it
// is (its %, _ and \ are no wildcards), sent as a parameter.
asio::awaitable<ListRelationsResponse> list_relations(
    Session& session, std::string schema_name,
    std::optional<std::string> name_contains = std::nullopt);

// How many objects each category of the schema lists (relations as list_relations gives them,
// functions, types and indexes as their listings do), counted by the server in one statement.
asio::awaitable<SchemaObjectCounts> count_schema_objects(Session& session, std::string schema_name);

// The LIKE pattern that matches any text containing `text` literally: %, _ and the escape
// character \ in it are escaped, and the whole is wrapped in %.
std::string like_contains_pattern(std::string_view text);

// The direct partitions of a partitioned table, which may live in other schemas.
asio::awaitable<ListRelationsResponse> list_partitions(Session& session, std::string schema_name,
                                                       std::string table_name);

// Primary key, unique, foreign key, check and exclusion constraints; kind is one of "primary",
// "unique", "foreign", "check", "exclusion".
asio::awaitable<ListObjectsResponse> list_constraints(Session& session, std::string schema_name,
                                                      std::string table_name);

// The user's triggers (not those the server makes for constraints, nor the clones a partition
// gets from its parent's trigger); kind is "trigger".
asio::awaitable<ListObjectsResponse> list_triggers(Session& session, std::string schema_name,
                                                   std::string table_name);

// Enums, domains, composite types (not the row types of tables) and range types; kind is one
// of "enum", "domain", "composite", "range".
asio::awaitable<ListObjectsResponse> list_types(Session& session, std::string schema_name);

// The installed extensions; schema_name is the schema of their objects, kind "extension".
asio::awaitable<ListObjectsResponse> list_extensions(Session& session);

}  // namespace vantora
