#include <gtest/gtest.h>

#include "types/records.h"

namespace vantora {
namespace {

TEST(JsonWriter, EscapesLikeTheStandardSerializer) {
  // The explicit length 5 keeps the zero byte and the x after it. Samples must be valid UTF-8,
  // because dump() throws on anything else.
  const std::string samples[] = {"plain", "quote\" back\\slash", "tab\tnl\ncr\r", std::string("nul\0x", 5),
                                 "\x01\x1f", "ünïcode ✓", "/slash"};
  for (const auto& sample : samples) {
    JsonWriter w;
    w.string(sample);
    EXPECT_EQ(w.text(), nlohmann::json(sample).dump()) << sample;
  }
}

TEST(JsonWriter, NumbersReadBackExactly) {
  JsonWriter w;
  w.begin_array();
  w.int64(INT64_MIN);
  w.int64(INT64_MAX);
  w.uint64(UINT64_MAX);
  // One third has no finite decimal form, so it reads back equal only if enough digits are
  // written.
  w.number(1.0 / 3);
  w.number(1.5);
  w.end_array();
  auto parsed = nlohmann::json::parse(w.text());
  EXPECT_EQ(parsed[0].get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(parsed[1].get<std::int64_t>(), INT64_MAX);
  EXPECT_EQ(parsed[2].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(parsed[3].get<double>(), 1.0 / 3);
  // Takes the text after the last comma, to show that 1.5 is written without padding digits.
  EXPECT_EQ(w.text().substr(w.text().rfind(',') + 1), "1.5]");
}

TEST(Records, OptionalMembersAreLeftOut) {
  EXPECT_EQ((to_json_text(ConnectResponse{true, "PostgreSQL 15", std::nullopt, std::nullopt, std::nullopt, std::nullopt})),
            R"({"success":true,"serverVersion":"PostgreSQL 15"})");
  EXPECT_EQ((to_json_text(ConnectResponse{false, "", "Connection failed: x", std::nullopt, std::nullopt, std::nullopt})),
            R"({"success":false,"serverVersion":"","error":"Connection failed: x"})");
  EXPECT_EQ((to_json_text(ConnectResponse{false, "", "Connection failed: k", "hostKeyUnknown", "SHA256:f", std::nullopt})),
            R"({"success":false,"serverVersion":"","error":"Connection failed: k",)"
            R"("errorKind":"hostKeyUnknown","hostKeyFingerprint":"SHA256:f"})");
  ExecuteQueryResponse cancelled{"id", "cancelled", std::nullopt, 12, "Query cancelled", std::nullopt, {}, std::nullopt, std::nullopt};
  EXPECT_EQ(to_json_text(cancelled),
            R"({"executionId":"id","status":"cancelled","executionTimeMs":12,"error":"Query cancelled"})");
}

TEST(Records, CompletedEmptyResult) {
  QueryResult result{"id", {}, "[]", 0, false};
  ExecuteQueryResponse response{"id", "completed", result, 3, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
  EXPECT_EQ(to_json_text(response),
            R"({"executionId":"id","status":"completed","result":{"executionId":"id","columns":[],)"
            R"("rows":[],"totalRowCount":0,"hasMore":false},"executionTimeMs":3})");
}

// A temporary record builds its text inside its rows' buffer: the text must be the same as
// the copy's, whether the rows are the larger part or not.
TEST(Records, ARecordLendingItsRowsWritesTheSameText) {
  std::string large = "[";
  for (int i = 0; i < 500; ++i) large += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + "}";
  large += "]";
  for (const std::string& rows : {std::string("[]"), large}) {
    QueryResult result{"id", {{"id", "int4", true}}, rows, 500, true, {3, {{1, "id"}}}};
    ExecuteQueryResponse response{"id", "completed", result, 3, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt};
    const std::string copied = to_json_text(response);
    EXPECT_EQ(to_json_text(std::move(response)), copied) << rows.size();
    EXPECT_NE(copied.find(rows), std::string::npos);

    GetTableDataResponse page;
    page.columns = {{"id", "int4", false}};
    page.rows_json = rows;
    page.key_columns = {"id"};
    const std::string page_copied = to_json_text(page);
    EXPECT_EQ(to_json_text(std::move(page)), page_copied) << rows.size();
  }
}

TEST(Records, CatalogRecordsKeepMemberOrder) {
  ListFunctionsResponse functions{{{"public", "f", "a integer", "text", "sql", std::nullopt, "function"}}};
  EXPECT_EQ(to_json_text(functions),
            R"({"functions":[{"schemaName":"public","functionName":"f","arguments":"a integer",)"
            R"("returnType":"text","language":"sql","kind":"function"}]})");
  ColumnInfo column{"id", "integer", false, "nextval('s'::regclass)", true, 1};
  EXPECT_EQ(to_json_text(column),
            R"({"name":"id","dataType":"integer","isNullable":false,)"
            R"j("defaultValue":"nextval('s'::regclass)","isPrimaryKey":true,"ordinalPosition":1})j");
  EXPECT_EQ((to_json_text(ListUsersResponse{})), R"({"users":[]})");
}

}  // namespace
}  // namespace vantora
