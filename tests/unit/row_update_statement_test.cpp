/*
 * Checks how a row update request becomes an SQL UPDATE with numbered parameters, without a
 * database. Names go into the statement as quoted identifiers and values into the parameter list,
 * and requests that cannot form a statement are refused in a fixed order.
 */
#include <gtest/gtest.h>

#include <string>

#include "queries/row_update.h"

namespace vantora {
namespace {

using nlohmann::json;

UpdateRowRequest request(json updates, json keys, std::string schema = "public",
                         std::string table = "users") {
  // The request's fields are filled by position, with keys before updates, the reverse of this
  // helper's own parameters. Both are JSON, so a swap would compile.
  return {std::move(schema), std::move(table), std::move(keys), std::move(updates), std::nullopt};
}

struct StatementCase {
  const char* label;
  UpdateRowRequest request;
  std::string sql;
  QueryParams params;
};

TEST(BuildUpdateStatement, ValuesBecomeParametersInMemberNameOrder) {
  // Numbers run on from SET into WHERE and are used up only by values that are not null. In the
  // second case n takes $1, note and id are written as NULL and IS NULL, and k takes $2. Strings
  // are passed without JSON quotes; other values are passed as their JSON text.
  const StatementCase cases[] = {
      {"members in byte order of their names",
       request(json::parse(R"({"name":"O'Brien","active":false})"), {{"id", 7}}),
       R"(UPDATE "public"."users" SET "active" = $1, "name" = $2 WHERE "id" = $3)",
       {"false", "O'Brien", "7"}},
      {"null assigns NULL and tests IS NULL without a parameter",
       request({{"note", nullptr}, {"n", 1.5}}, {{"id", nullptr}, {"k", "x"}}),
       R"(UPDATE "public"."users" SET "n" = $1, "note" = NULL WHERE "id" IS NULL AND "k" = $2)",
       {"1.5", "x"}},
      {"arrays and objects travel as compact JSON text",
       request({{"tags", {"a", "b"}}, {"doc", {{"k", {1, 2}}}}}, {{"id", -3}}),
       R"(UPDATE "public"."users" SET "doc" = $1, "tags" = $2 WHERE "id" = $3)",
       {R"({"k":[1,2]})", R"(["a","b"])", "-3"}},
      {"names quoted with inner quotes doubled, nothing else checked",
       request({{"a\"b", true}}, {{"", 1}}, "s\"", ""),
       R"(UPDATE "s"""."" SET "a""b" = $1 WHERE "" = $2)",
       {"true", "1"}},
      {"hostile text stays a value",
       request({{"name", "'; DROP TABLE x; --"}}, {{"id", "1' OR '1'='1"}}),
       R"(UPDATE "public"."users" SET "name" = $1 WHERE "id" = $2)",
       {"'; DROP TABLE x; --", "1' OR '1'='1"}},
  };
  for (const auto& c : cases) {
    auto statement = build_update_statement(c.request);
    ASSERT_TRUE(statement.ok()) << c.label << ": " << statement.error();
    EXPECT_EQ(statement.value().sql, c.sql) << c.label;
    EXPECT_EQ(statement.value().params, c.params) << c.label;
  }
}

TEST(BuildUpdateStatement, ChecksRunInOrder) {
  struct Case {
    json updates;
    json keys;
    std::string error;
  };
  // The order is type of updates, empty updates, type of keys, empty keys. The first case has
  // faults in both and reports the updates. An empty key object would leave no WHERE condition,
  // and an UPDATE without one changes every row.
  const Case cases[] = {
      {"text", json::object(), "Updates must be an object"},
      {json::array({1}), "text", "Updates must be an object"},
      {nullptr, {{"id", 1}}, "Updates must be an object"},
      {json::object(), "text", "No updates provided"},
      {{{"a", 1}}, json::array(), "Primary key values must be an object"},
      {{{"a", 1}}, 5, "Primary key values must be an object"},
      {{{"a", 1}}, json::object(), "No primary key values provided"},
  };
  for (const auto& c : cases) {
    auto statement = build_update_statement(request(c.updates, c.keys));
    ASSERT_FALSE(statement.ok()) << c.updates << " / " << c.keys;
    EXPECT_EQ(statement.error(), c.error) << c.updates << " / " << c.keys;
  }
}

}  // namespace
}  // namespace vantora
