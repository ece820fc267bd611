// The core's successful replies against the bridge's contract (contract/commands.json and
// records.json): the record a command's entry names as its result, member by member, and the
// records nested in it where the contract names them.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantora::test {

// What in `reply`, the value `command` resolved with, the contract does not allow: each fault
// names the command, the record, where in the reply, and the member. Empty when it keeps to it.
std::vector<std::string> contract_faults(const std::string& command, const nlohmann::ordered_json& reply);

}  // namespace vantora::test
