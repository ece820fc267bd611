// The records the core writes and reads against contract/records.json, the description of the
// bridge's records that the page's types (app/src/api/types.ts) are checked against as well: a
// member written or read by one side and not named there, or named and never written, fails
// here or there. Results are written whole and empty; requests are read by their decoders.
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "types/records.h"
#include "types/request_decoding.h"

namespace vantora {
namespace {

using nlohmann::json;
using Keys = std::map<std::string, std::string>;  // member -> "required" | "optional"

// A path that cannot be opened leaves the text empty, and json::parse throws on empty text, so a
// missing contract fails the test instead of comparing against nothing.
json contract() {
  std::ifstream in(std::string(VANTORA_CONTRACT_DIR) + "/records.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// The members written when every member is set, marked required when a record with nothing set
// writes them too.
Keys members(const json& full, const json& empty) {
  Keys keys;
  // The member names come from `full` alone, so the caller has to set every optional member there.
  // With full {"a":1,"b":2} and empty {"a":0}, a is required and b is optional.
  for (const auto& [key, value] : full.items()) keys[key] = empty.contains(key) ? "required" : "optional";
  return keys;
}

// Goes through the serialised text and parses it back, so the checks see the names and omissions
// that reach the bridge and not the C++ fields. The forwarding reference lets a temporary record
// be moved into the writer.
template <typename Record>
json written(Record&& record) {
  return json::parse(to_json_text(std::forward<Record>(record)));
}

// The baseline is a value-initialised Record, so the type must be default constructible. When the
// caller passes a record with nothing set, both sides are equal and each member written comes out
// as required; an optional member left out that way is absent from the result, and the comparison
// fails if the contract names it.
template <typename Record>
Keys members_of(Record full) {
  return members(written(std::move(full)), written(Record{}));
}

// A record written inside another: `path` leads to it in both parents' JSON.
Keys nested(const json& full, const json& empty, const json::json_pointer& path) {
  // at() throws when the path does not resolve, so both parents must really contain the nested
  // record. This is why the baselines below put an unset element into their lists instead of
  // leaving them empty.
  return members(full.at(path), empty.at(path));
}

// Takes one section of the contract, "results" or "requests", not the whole document. A record
// missing from the section, or a need that is not a string, throws.
Keys contract_members(const json& contract, const std::string& record) {
  Keys keys;
  for (const auto& [key, value] : contract.at(record).items()) keys[key] = value.get<std::string>();
  return keys;
}

// The optional members need a value here to show up in the JSON at all. The cuts have no object of
// their own there: their values are found directly under the result as truncatedValues.
QueryResult full_result() {
  QueryResult r;
  r.execution_id = "e";
  r.columns.push_back(ColumnMeta{"n", "text", true});
  r.total_row_count = 1;
  r.has_more = true;
  r.cuts.rows_kept = 1;
  r.cuts.values.push_back(TruncatedValue{0, "n", 0});
  r.stream = ResultStreamInfo{"h", 1, true};
  return r;
}

// Every nested record holds a record of its own, with nothing set.
QueryResult empty_parts_result() {
  // One default element in each list is enough for paths such as /columns/0 to resolve, while the
  // element itself shows only what it writes unset.
  QueryResult r;
  r.columns.emplace_back();
  r.cuts.values.emplace_back();
  r.stream = ResultStreamInfo{};
  return r;
}

// Rows, an error and notices stand side by side although the values describe no single real
// outcome; the aim is that each member is written once. A member added to StatementResult needs a
// value here if it is optional.
StatementResult full_statement() {
  StatementResult s;
  s.kind = "rows";
  s.command_tag = "SELECT 1";
  s.rows_affected = 1;
  s.result = full_result();
  s.error = "Query failed: x";
  s.error_code = FailureCode::QueryFailed;
  s.error_fields = ServerErrorFields{"42P01", 1, "d", "h", "c"};
  s.notices.push_back(ServerNotice{"NOTICE", "m", "d", "h"});
  s.notices_omitted = 1;
  return s;
}

// The parent for the nested checks as well as the full form of the response itself, so it needs at
// least one statement and a result with filled lists. The failed statement is 0, the index of the
// one statement pushed above it.
ExecuteQueryResponse full_run() {
  ExecuteQueryResponse r;
  r.execution_id = "e";
  r.status = "error";
  r.result = full_result();
  r.error = "Query failed: x";
  r.error_code = FailureCode::QueryFailed;
  r.transaction_status = "idle";
  r.statements.push_back(full_statement());
  r.failed_statement = 0;
  return r;
}

// Serves as a baseline only for the innermost records. The result and the statement have their
// optional parts present here, so comparing those two against it would turn parts such as stream
// and errorFields from optional into required.
ExecuteQueryResponse empty_parts_run() {
  ExecuteQueryResponse r;
  r.result = empty_parts_result();
  StatementResult s;
  s.error_fields = ServerErrorFields{};
  s.notices.emplace_back();
  r.statements.push_back(std::move(s));
  return r;
}

// The cursors are lists of values and may hold a null, so they count as plain members of the page
// and are not checked as records of their own.
GetTableDataResponse full_page() {
  GetTableDataResponse r;
  r.read_only_reason = "r";
  r.first_cursor = PageCursor{"a", std::nullopt};
  r.last_cursor = PageCursor{"b"};
  r.excluded_child_tables = 1;
  r.cuts.rows_kept = 1;
  r.cuts.values.push_back(TruncatedValue{0, "n", 0});
  return r;
}

// An engaged but unset ServerErrorFields is enough, because only the presence of the member
// matters here. The members inside it are checked through the statement of the full run.
ResultStatusResponse full_status() {
  ResultStatusResponse r;
  r.command_tag = "SELECT 1";
  r.error = "e";
  r.error_fields = ServerErrorFields{};
  r.transaction_status = "idle";
  return r;
}

// The relation carries one column so that both /relations/0 and /relations/0/columns/0 exist for
// the nested checks.
CatalogSnapshot full_snapshot() {
  CatalogSnapshot r;
  r.relations.push_back(SnapshotRelation{"s", "t", "table", {SnapshotColumn{"c", "int4", true, true}}});
  r.unchanged = true;
  return r;
}

using Check = std::function<Keys()>;

// The result records, each written whole and empty.
std::map<std::string, Check> written_records() {
  // These four documents are written once and shared by the nested checks. The lambdas that use
  // them capture by copy, since they are called after this function has returned and references to
  // these locals would dangle.
  const json run = written(full_run());
  const json empty_run = written(empty_parts_run());
  const json snapshot = written(full_snapshot());
  // A plain CatalogSnapshot{} would have no relation to point at, so the baseline holds one unset
  // relation with one unset column.
  const json empty_snapshot = written(CatalogSnapshot{{}, {}, {SnapshotRelation{{}, {}, {}, {SnapshotColumn{}}}}, {}, false});
  // Each key is the record's name in the contract, which can differ from the C++ type, as
  // CatalogSnapshotResponse does for CatalogSnapshot. The initialisers are positional: a member
  // added in the middle of a record shifts the values after it, and an optional one added at the
  // end stays unset, and so unwritten, until it is given a value here.
  return {
      {"ConnectResponse", [] { return members_of(ConnectResponse{true, "v", "e", "sshAuth", "SHA256:f", FailureCode::ConnectionFailed}); }},
      {"TestConnectionResponse", [] { return members_of(TestConnectionResponse{true, 1, "e", "sshAuth", "SHA256:f", FailureCode::ConnectionFailed}); }},
      {"DisconnectResponse", [] { return members_of(DisconnectResponse{true}); }},
      {"ExecuteQueryResponse", [] { return members_of(full_run()); }},
      {"StatementResult", [=] {
         // Uses its own baseline with a bare statement, so that errorFields is left unset and
         // comes out as optional.
         ExecuteQueryResponse empty_statement;
         empty_statement.statements.emplace_back();
         return nested(run, written(std::move(empty_statement)), "/statements/0"_json_pointer);
       }},
      {"QueryResult", [=] {
         // Likewise a bare result, present so that the path resolves but without the stream that
         // the shared baseline sets.
         ExecuteQueryResponse empty_result;
         empty_result.result = QueryResult{};
         return nested(run, written(std::move(empty_result)), "/result"_json_pointer);
       }},
      {"ColumnMeta", [=] { return nested(run, empty_run, "/result/columns/0"_json_pointer); }},
      {"TruncatedValue", [=] { return nested(run, empty_run, "/result/truncatedValues/0"_json_pointer); }},
      {"ResultStreamInfo", [=] { return nested(run, empty_run, "/result/stream"_json_pointer); }},
      {"ServerNotice", [=] { return nested(run, empty_run, "/statements/0/notices/0"_json_pointer); }},
      {"ServerErrorFields", [=] { return nested(run, empty_run, "/statements/0/errorFields"_json_pointer); }},
      {"ResultRowsResponse", [] { return members_of(ResultRowsResponse{0, "[]", {TruncatedValue{}}, 0, false}); }},
      {"ResultStatusResponse", [] { return members_of(full_status()); }},
      {"ResultCloseResponse", [] { return members_of(ResultCloseResponse{true}); }},
      {"CountRowsResponse", [] { return members_of(CountRowsResponse{"e", "completed", 1, "x", FailureCode::QueryFailed}); }},
      {"CancelQueryResponse", [] { return members_of(CancelQueryResponse{true, "m"}); }},
      {"CloseSessionResponse", [] { return members_of(CloseSessionResponse{true, true}); }},
      {"SignalBackendResponse", [] { return members_of(SignalBackendResponse{true, "x", FailureCode::NotFound}); }},
      {"LockWaitResponse", [] { return members_of(LockWaitResponse{true, 1, "q"}); }},
      {"SessionStatusResponse", [] { return members_of(SessionStatusResponse{"idle"}); }},
      {"ExportRowsResponse", [] { return members_of(ExportRowsResponse{"x", "error", "/p", 1, 1, 1, "e", FailureCode::FileFailed}); }},
      {"ExportProgressResponse", [] { return members_of(ExportProgressResponse{true, 1, 1, 1}); }},
      {"GetTableDataResponse", [] { return members_of(full_page()); }},
      {"UpdateRowResponse", [] { return members_of(UpdateRowResponse{true, 1, "e", true, "[1]", FailureCode::Conflict}); }},
      {"ColumnInfo", [] { return members_of(ColumnInfo{"c", "int4", true, "1", true, 1}); }},
      {"GetColumnsResponse", [] { return members_of(GetColumnsResponse{}); }},
      {"DatabaseSchema", [] { return members_of(DatabaseSchema{"s", true, 1}); }},
      {"ListSchemasResponse", [] { return members_of(ListSchemasResponse{}); }},
      {"TableInfo", [] { return members_of(TableInfo{"s", "t", 1, 1, true, {"id"}}); }},
      {"ListTablesResponse", [] { return members_of(ListTablesResponse{}); }},
      {"DatabaseFunction", [] { return members_of(DatabaseFunction{"s", "f", "a", "r", "sql", "src", "function"}); }},
      {"ListFunctionsResponse", [] { return members_of(ListFunctionsResponse{}); }},
      {"DatabaseIndex", [] { return members_of(DatabaseIndex{"s", "t", "i", {"c"}, true, true, 1, "btree"}); }},
      {"ListIndexesResponse", [] { return members_of(ListIndexesResponse{}); }},
      {"RelationInfo", [] { return members_of(RelationInfo{"s", "t", "table", 1, 1, "b", "c"}); }},
      {"ListRelationsResponse", [] { return members_of(ListRelationsResponse{}); }},
      {"CatalogObject", [] { return members_of(CatalogObject{"s", "t", "n", "check", "d", "c"}); }},
      {"ListObjectsResponse", [] { return members_of(ListObjectsResponse{}); }},
      {"SchemaObjectCounts", [] { return members_of(SchemaObjectCounts{}); }},
      {"CatalogSnapshotResponse", [] { return members_of(full_snapshot()); }},
      {"SnapshotRelation", [=] { return nested(snapshot, empty_snapshot, "/relations/0"_json_pointer); }},
      {"SnapshotColumn", [=] { return nested(snapshot, empty_snapshot, "/relations/0/columns/0"_json_pointer); }},
      {"ObjectProperty", [] { return members_of(ObjectProperty{"n", "v"}); }},
      {"ObjectDdlResponse", [] { return members_of(ObjectDdlResponse{}); }},
      {"DatabaseUser", [] { return members_of(DatabaseUser{"u", true, true, true, true, {"r"}}); }},
      {"ListUsersResponse", [] { return members_of(ListUsersResponse{}); }},
      {"DatabaseInfo", [] { return members_of(DatabaseInfo{"d", "UTF8", 1, true, true, "r"}); }},
      {"ListDatabasesResponse", [] { return members_of(ListDatabasesResponse{}); }},
      {"ReleaseDatabaseResponse", [] { return members_of(ReleaseDatabaseResponse{true}); }},
      {"DatabaseStats", [] { return members_of(DatabaseStats{}); }},
      {"GetStatsResponse", [] { return members_of(GetStatsResponse{}); }},
      {"FunctionSourceResponse", [] { return members_of(FunctionSourceResponse{}); }},
      {"StoredCredential", [] { return members_of(StoredCredential{"s"}); }},
      {"VaultStatus", [] { return members_of(VaultStatus{false, "secret-service", "r"}); }},
  };
}

// The reports whose JSON the server builds in their statement: checked against a real server in
// tests/integration/server_activity_test.cpp.
const std::set<std::string> kServerBuiltRecords = {
    "ServerActivityResponse", "ActivitySession", "LockRequest", "ServerSettingsResponse", "ServerSetting",
    "SpaceUsageResponse",     "DatabaseSpace",   "TableSpace",  "IndexSpace"};

TEST(Contract, EveryRecordWritesOrReadsTheMembersTheContractNames) {
  // The references below point into this document, so it has to stay alive for the whole test.
  const auto described = contract();
  const auto& results = described.at("results");
  const auto& requests = described.at("requests");
  std::set<std::string> checked;
  for (const auto& [record, keys] : written_records()) {
    // Stops the test at an unknown name, because contract_members would throw on it.
    ASSERT_TRUE(results.contains(record)) << record << " is not among the results of contract/records.json";
    // Compares whole maps, so an extra member, a missing one and a wrong need are all reported.
    EXPECT_EQ(keys(), contract_members(results, record)) << record;
    checked.insert(record);
  }
  // Requests are walked from the contract's side, and the names and needs come from
  // request_record_members instead of from a written example.
  for (const auto& [record, keys] : requests.items()) {
    EXPECT_EQ(request_record_members(record), contract_members(requests, record)) << record;
  }
  // The reverse direction: a result described in the contract must have been checked above or be
  // listed as built by the server, so a new description cannot go without a check unnoticed.
  for (const auto& [record, keys] : results.items()) {
    EXPECT_TRUE(checked.contains(record) || kServerBuiltRecords.contains(record))
        << record << " is described but no test writes it";
  }
}

TEST(Contract, EveryNestedRecordIsAMemberHoldingARecordOfTheContract) {
  const auto described = contract();
  // Returns a pointer into `described`, or null when neither section has the name. Requests are
  // searched before results.
  const auto record_of = [&](const std::string& name) -> const json* {
    for (const char* section : {"requests", "results"}) {
      if (described.at(section).contains(name)) return &described.at(section).at(name);
    }
    return nullptr;
  };
  for (const auto& [record, members] : described.at("nested").items()) {
    const json* holder = record_of(record);
    // Has to end the test on null, since the holder is dereferenced in the loop below.
    ASSERT_NE(holder, nullptr) << record << " holds nested records but is not described";
    for (const auto& [member, type] : members.items()) {
      EXPECT_TRUE(holder->contains(member)) << record << "." << member << " is not a member of " << record;
      std::string held = type.get<std::string>();
      // A list is described by its element type with a suffix, so "SnapshotColumn[]" loses two
      // characters and is looked up as "SnapshotColumn".
      if (held.ends_with("[]")) held.resize(held.size() - 2);
      EXPECT_NE(record_of(held), nullptr) << record << "." << member << " holds " << held << ", which is not described";
    }
  }
}

}  // namespace
}  // namespace vantora
