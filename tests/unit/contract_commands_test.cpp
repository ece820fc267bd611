// The dispatch table against contract/commands.json: every command the core answers is named
// there with exactly the arguments its handler declares, each with its need, and its result
// and record arguments are records of contract/records.json. The page's wrappers are checked
// against the same file (app/src/api/contract.test.ts).
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/arguments.h"
#include "commands/dispatch.h"

namespace vantora {
namespace {

using nlohmann::json;
using Needs = std::map<std::string, std::string>;  // argument -> "required" | "optional"

json contract_file(const std::string& name) {
  std::ifstream in(std::string(VANTORA_CONTRACT_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

Needs declared_needs(DeclaredArguments arguments) {
  Needs needs;
  for (const auto& argument : arguments) {
    needs[std::string(argument.name)] = argument.need == Need::Required ? "required" : "optional";
  }
  return needs;
}

TEST(CommandContract, TheDispatchTableDeclaresTheArgumentsTheContractNames) {
  const auto commands = contract_file("commands.json");
  std::set<std::string> core_commands;
  for (const auto& command : declared_commands()) {
    const std::string name(command.name);
    core_commands.insert(name);
    ASSERT_TRUE(commands.contains(name)) << name << " is not in contract/commands.json";
    EXPECT_FALSE(commands[name].value("window", false)) << name << " is answered by the core, not the window";
    EXPECT_EQ(declared_needs(command.arguments), commands[name].at("arguments").get<Needs>()) << name;
  }
  for (const auto& [name, command] : commands.items()) {
    if (command.value("window", false)) continue;  // answered by the window's bridge itself
    EXPECT_TRUE(core_commands.contains(name)) << name << " is in the contract but not in the dispatch table";
  }
}

TEST(CommandContract, ResultsAndRecordArgumentsAreRecordsOfTheContract) {
  const auto commands = contract_file("commands.json");
  const auto records = contract_file("records.json");
  const std::set<std::string> plain = {"void", "boolean", "string | null"};
  for (const auto& [name, command] : commands.items()) {
    const auto result = command.at("result").get<std::string>();
    EXPECT_TRUE(plain.contains(result) || records.at("results").contains(result)) << name << ": " << result;
    const auto record_arguments = command.value("records", json::object());
    for (const auto& [argument, record] : record_arguments.items()) {
      EXPECT_TRUE(command.at("arguments").contains(argument)) << name << ": " << argument;
      EXPECT_TRUE(records.at("requests").contains(record.get<std::string>())) << name << ": " << record;
    }
  }
}

TEST(CommandContract, ReadingAnArgumentOutsideTheDeclarationIsAProgrammingError) {
  constexpr DeclaredArgument declared[] = {{"serverId", Need::Required}, {"database", Need::Optional}};
  const json args = {{"serverId", "s"}, {"database", "d"}, {"other", "x"}};
  const Arguments arguments("db_example", declared, args);
  EXPECT_EQ(arguments.string("serverId"), "s");
  EXPECT_EQ(arguments.optional_string("database"), "d");
  EXPECT_TRUE(arguments.given("database"));
  EXPECT_THROW(arguments.string("other"), std::logic_error);           // not declared, though sent
  EXPECT_THROW(arguments.optional_string("serverId"), std::logic_error);  // required, read as optional
  EXPECT_THROW(arguments.string("database"), std::logic_error);         // optional, read as required
  EXPECT_THROW(Arguments("db_no_such_command", args), std::logic_error);
}

}  // namespace
}  // namespace vantora
