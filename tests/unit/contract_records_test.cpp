// The records the core writes against contract/records.json, the description of the bridge's
// records that the page's types (app/src/api/types.ts) are checked against as well: a member
// written by one side and not named there, or named and never written, fails here or there.
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "types/records.h"

namespace vantora {
namespace {

using Keys = std::map<std::string, std::string>;  // member -> "required" | "optional"

nlohmann::json contract() {
  std::ifstream in(std::string(VANTORA_CONTRACT_DIR) + "/records.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// The members written when every member is set, marked required when a record with nothing set
// writes them too.
Keys members(const nlohmann::json& full, const nlohmann::json& empty) {
  Keys keys;
  for (const auto& [key, value] : full.items()) keys[key] = empty.contains(key) ? "required" : "optional";
  return keys;
}

template <typename Record>
Keys members_of(Record full) {
  return members(nlohmann::json::parse(to_json_text(std::move(full))), nlohmann::json::parse(to_json_text(Record{})));
}

Keys contract_members(const nlohmann::json& contract, const std::string& record) {
  Keys keys;
  for (const auto& [key, value] : contract.at(record).items()) keys[key] = value.get<std::string>();
  return keys;
}

ExecuteQueryResponse full_run() {
  ExecuteQueryResponse r;
  r.execution_id = "e";
  r.status = "error";
  r.result = QueryResult{};
  r.error = "Query failed: x";
  r.error_code = FailureCode::QueryFailed;
  r.transaction_status = "idle";
  StatementResult s;
  s.kind = "rows";
  s.command_tag = "SELECT 1";
  s.rows_affected = 1;
  s.result = QueryResult{};
  s.error = "Query failed: x";
  s.error_code = FailureCode::QueryFailed;
  s.error_fields = ServerErrorFields{};
  s.notices_omitted = 1;
  r.statements.push_back(std::move(s));
  r.failed_statement = 0;
  return r;
}

TEST(Contract, EveryRecordWritesTheMembersTheContractNames) {
  const auto described = contract();
  const std::map<std::string, std::function<Keys()>> written = {
      {"ConnectResponse", [] { return members_of(ConnectResponse{true, "v", "e", "sshAuth", "SHA256:f", FailureCode::ConnectionFailed}); }},
      {"TestConnectionResponse", [] { return members_of(TestConnectionResponse{true, 1, "e", "sshAuth", "SHA256:f", FailureCode::ConnectionFailed}); }},
      {"DisconnectResponse", [] { return members_of(DisconnectResponse{true}); }},
      {"ExecuteQueryResponse", [] { return members_of(full_run()); }},
      {"StatementResult", [] {
         ExecuteQueryResponse empty_run;
         empty_run.statements.emplace_back();
         const auto full = nlohmann::json::parse(to_json_text(full_run()));
         const auto empty = nlohmann::json::parse(to_json_text(std::move(empty_run)));
         return members(full.at("statements").at(0), empty.at("statements").at(0));
       }},
      {"CountRowsResponse", [] { return members_of(CountRowsResponse{"e", "completed", 1, "x", FailureCode::QueryFailed}); }},
      {"CancelQueryResponse", [] { return members_of(CancelQueryResponse{true, "m"}); }},
      {"CloseSessionResponse", [] { return members_of(CloseSessionResponse{true, true}); }},
      {"SignalBackendResponse", [] { return members_of(SignalBackendResponse{true, "x", FailureCode::NotFound}); }},
      {"LockWaitResponse", [] { return members_of(LockWaitResponse{true, 1, "q"}); }},
      {"SessionStatusResponse", [] { return members_of(SessionStatusResponse{"idle"}); }},
      {"ExportRowsResponse", [] { return members_of(ExportRowsResponse{"x", "error", "/p", 1, 1, 1, "e", FailureCode::FileFailed}); }},
      {"ExportProgressResponse", [] { return members_of(ExportProgressResponse{true, 1, 1, 1}); }},
      {"UpdateRowResponse", [] { return members_of(UpdateRowResponse{true, 1, "e", true, "[1]", FailureCode::Conflict}); }},
      {"DatabaseInfo", [] { return members_of(DatabaseInfo{"d", "UTF8", 1, true, true, "r"}); }},
      {"ReleaseDatabaseResponse", [] { return members_of(ReleaseDatabaseResponse{true}); }},
  };
  std::set<std::string> checked;
  for (const auto& [record, keys] : written) {
    ASSERT_TRUE(described.contains(record)) << record << " is not in contract/records.json";
    EXPECT_EQ(keys(), contract_members(described, record)) << record;
    checked.insert(record);
  }
  for (const auto& [record, keys] : described.items()) {
    EXPECT_TRUE(checked.contains(record)) << record << " is described but no test writes it";
  }
}

}  // namespace
}  // namespace vantora
