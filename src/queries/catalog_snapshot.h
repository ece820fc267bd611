// The catalog snapshot completion reads: a few statements for the whole connected database,
// and the one cheap statement that tells whether a snapshot taken before is still current.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "connection/connection_manager.h"
#include "types/records.h"

namespace vantora {

// Counts and newest row versions of pg_namespace, pg_class, pg_attribute, pg_proc and pg_type:
// creating, dropping, renaming or altering a schema, relation, column, function or type changes it.
asio::awaitable<std::string> catalog_fingerprint(Session& session);

// Every schema but the toast and temporary ones; every table, partitioned table, view,
// materialized view and foreign table of those with its columns; the functions of every schema
// but pg_catalog and information_schema. The fingerprint is read first, so a change made while
// the rest is read is seen on the next comparison.
asio::awaitable<CatalogSnapshot> catalog_snapshot(Session& session);

}  // namespace vantora
