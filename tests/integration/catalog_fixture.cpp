/*
 * Builds one scratch database and one core per test suite and hands both to the tests through
 * static members. Opening creates the database, runs the fixture SQL, clears the cache directory,
 * points XDG_CACHE_HOME at it and only then creates and connects the core; teardown lets go of the
 * core before the database. Without a test server both pointers stay null, so the check in SetUp
 * has to come before a test body uses them.
 */
#include "catalog_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vantora::test {
namespace {

// Dropping gone leaves a gap in public.dropped: column c keeps attribute number 3 though it is the
// second column left.
constexpr const char* kFixtureSql = R"(
  CREATE SCHEMA app;
  CREATE TABLE app.items (id int PRIMARY KEY, name text NOT NULL);
  CREATE VIEW app.item_names AS SELECT id, name FROM app.items;
  CREATE TABLE app.events (at date NOT NULL, v int) PARTITION BY RANGE (at);
  CREATE FUNCTION app.no_args() RETURNS SETOF int LANGUAGE sql AS 'SELECT 1';

  CREATE TABLE public.items (id int PRIMARY KEY, note text);
  CREATE TABLE public.pairs (a int, b int, label varchar(20) NOT NULL DEFAULT 'x',
                             PRIMARY KEY (b, a));
  CREATE TABLE public."we""ird" (id int PRIMARY KEY, "col""umn" text);
  CREATE TABLE public.people (id int PRIMARY KEY, name text, email text UNIQUE);
  CREATE INDEX people_lower_name ON public.people (lower(name));
  CREATE INDEX people_mixed ON public.people (email, lower(name));
  CREATE INDEX people_name_hash ON public.people USING hash (name);
  CREATE TABLE public.numbers (id int PRIMARY KEY, label text, payload jsonb, flag boolean);
  INSERT INTO public.numbers
    SELECT g, 'n' || g, jsonb_build_object('g', g), g % 2 = 0 FROM generate_series(1, 250) g;
  CREATE TABLE public.dropped (a int, gone int, c int);
  ALTER TABLE public.dropped DROP COLUMN gone;

  CREATE FUNCTION public.add(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT a + b';
  CREATE FUNCTION public.add(a text, b text) RETURNS text LANGUAGE sql AS 'SELECT a || b';
  CREATE PROCEDURE public.reset_things() LANGUAGE sql AS 'DELETE FROM public.items';

  CREATE TEMP TABLE leaves_a_temp_schema (x int);
)";

}  // namespace

void CatalogDatabase::open_fixture(const std::string& extra_sql) {
  if (!test_server_conninfo()) return;
  database_ = std::make_unique<ScratchDatabase>("catalog");
  database_->sql(kFixtureSql);
  if (!extra_sql.empty()) database_->sql(extra_sql);
  // The path differs between processes by the process id alone, and ids are reused, so files of an
  // earlier process that ended without teardown are cleared before the core is created.
  std::filesystem::remove_all(cache_home());
  ::setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
  core_ = std::make_unique<Core>();
  core_->connect(kServerId, database_->request());
}

std::filesystem::path CatalogDatabase::cache_home() {
  return std::filesystem::temp_directory_path() / ("vantora-catalog-cache-" + std::to_string(::getpid()));
}

void CatalogDatabase::TearDownTestSuite() {
  // Teardown also runs when the suite never opened, so core_ may be null here.
  if (core_) core_->call("db_disconnect", {{"serverId", kServerId}});
  core_.reset();
  database_.reset();
  ::unsetenv("XDG_CACHE_HOME");
  std::filesystem::remove_all(cache_home());
}

void CatalogDatabase::SetUp() {
  VANTORA_REQUIRE_TEST_SERVER();
}

nlohmann::json CatalogDatabase::with_server(nlohmann::json args) {
  args["serverId"] = kServerId;
  return args;
}

std::vector<std::string> names_of(const nlohmann::ordered_json& records, const std::string& key) {
  std::vector<std::string> names;
  // at() throws for a record without the key, so a missing field fails the test instead of
  // yielding an empty name.
  for (const auto& record : records) names.push_back(record.at(key).get<std::string>());
  return names;
}

}  // namespace vantora::test
