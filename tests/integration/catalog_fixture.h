// The fixture database of the catalog, table page and statistics tests: schemas app and public
// (and a pg_temp schema left behind by a temporary table), tables, a view, a partitioned
// table, a composite primary key declared out of column order, a table whose name holds a
// double quote, expression indexes, overloaded functions and a procedure. Each suite gets its
// own copy, connected through the core under kServerId.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace vantora::test {

class CatalogDatabase : public ::testing::Test {
 protected:
  static constexpr const char* kServerId = "fixture-server";

  static void SetUpTestSuite() { open_fixture(); }
  static void TearDownTestSuite();
  // Creates the database, runs the fixture and then `extra_sql`, connects the core.
  static void open_fixture(const std::string& extra_sql = "");
  void SetUp() override;

  static Core& core() { return *core_; }
  // The suite's core keeps its completion snapshots here (XDG_CACHE_HOME), removed at the end.
  static std::filesystem::path cache_home();
  static ScratchDatabase& database() { return *database_; }
  // `args` with the fixture's serverId added.
  static nlohmann::json with_server(nlohmann::json args);

 private:
  static inline std::unique_ptr<ScratchDatabase> database_;
  static inline std::unique_ptr<Core> core_;
};

// The names of `records` (a JSON array of objects) under `key`, in order.
std::vector<std::string> names_of(const nlohmann::ordered_json& records, const std::string& key);

}  // namespace vantora::test
