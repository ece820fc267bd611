// The drivers' check of a reply against the contract, on replies made up to show each fault:
// the real replies are checked by every other test of the suite through Core.
#include "reply_contract.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantora::test {
namespace {

using nlohmann::ordered_json;
using Faults = std::vector<std::string>;

// A record that keeps to the contract; the faulty ones are made from it by adding or removing a
// single member, so each shows one fault.
ordered_json relation() {
  return {{"schemaName", "public"}, {"name", "t"}, {"kind", "table"}, {"estimatedRowCount", 1}, {"partitionCount", 0}};
}

// The item becomes the only element of the list, which is why the expected faults say
// `relations[0]`.
ordered_json relations(ordered_json item) { return {{"relations", ordered_json::array({std::move(item)})}}; }

TEST(ReplyContract, NamesTheCommandTheRecordAndTheMember) {
  auto extra = relation();
  extra["sizeBytes"] = 8192;
  auto lacking = relation();
  lacking.erase("kind");
  // Complete except for `postgresVersion`, to show a fault in a record nested directly, without a
  // list: its place reads `stats`, with no index.
  const ordered_json stats = {{"databaseName", "d"}, {"sizeBytes", 1}, {"tableCount", 1}, {"indexCount", 1},
                              {"activeConnections", 1}, {"maxConnections", 1}};
  struct Case {
    std::string command;
    ordered_json reply;
    Faults faults;
  };
  // Faults are compared in order, and members the contract does not name come before missing ones:
  // `objects` is reported ahead of `relations`. A nullptr reply is JSON null, which a void command
  // must answer with, so the empty object is a fault. An unknown command yields a fault instead of
  // an exception.
  const Case cases[] = {
      {"db_list_relations", relations(relation()), {}},
      {"db_list_relations", relations(extra),
       {"db_list_relations: RelationInfo at relations[0] writes `sizeBytes`, which the contract does not name"}},
      {"db_list_relations", relations(lacking), {"db_list_relations: RelationInfo at relations[0] lacks its required `kind`"}},
      {"db_list_relations", {{"relations", relation()}}, {"db_list_relations: RelationInfo at relations is not a list"}},
      // Another command's record.
      {"db_list_relations", {{"objects", ordered_json::array()}},
       {"db_list_relations: ListRelationsResponse writes `objects`, which the contract does not name",
        "db_list_relations: ListRelationsResponse lacks its required `relations`"}},
      {"db_get_stats", {{"stats", stats}}, {"db_get_stats: DatabaseStats at stats lacks its required `postgresVersion`"}},
      {"store_credential", nullptr, {}},
      {"store_credential", ordered_json::object(), {"store_credential: the reply is not null"}},
      {"has_credential", "yes", {"has_credential: the reply is not a boolean"}},
      {"db_no_such_command", nullptr, {"db_no_such_command is not in contract/commands.json"}},
  };
  for (const auto& c : cases) EXPECT_EQ(contract_faults(c.command, c.reply), c.faults) << c.command << " " << c.reply.dump();
}

}  // namespace
}  // namespace vantora::test
