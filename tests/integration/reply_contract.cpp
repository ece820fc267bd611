/*
 * Checks a command's reply against two JSON files: one gives each command's result type, the other
 * lists the members of each record and which of them hold further records. `contract_faults` looks
 * up the type and hands the reply to a ReplyCheck, whose `value` and `record` call each other down
 * through the nested records. Faults are gathered instead of thrown, so one walk can report
 * several, in the order it meets them. The parsed files are loaded on first use and shared by
 * later calls.
 */
#include "reply_contract.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

json contract_file(const std::string& name) {
  const std::string path = std::string(VANTORA_CONTRACT_DIR) + "/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

struct Contract {
  json commands = contract_file("commands.json");
  json records = contract_file("records.json");
};

// Read once; never changed after.
const Contract& contract() {
  // Concurrent first calls still load the files once. If loading throws, the static stays
  // uninitialised and the next call tries again.
  static const Contract loaded;
  return loaded;
}

// Walks one reply, gathering what the contract does not allow.
class ReplyCheck {
 public:
  explicit ReplyCheck(const std::string& command) : command_(command) {}

  // `value` at `where` as `type`: a plain result ("void", "boolean", ...), a record's name, or
  // a list of that record ("Name[]").
  void value(const ordered_json& value, const std::string& type, const std::string& where) {
    // The plain types must be handled before the fall-through to `record`, which would report them
    // as unknown records.
    if (type == "void") return expect(value.is_null(), "", where, "is not null");
    if (type == "boolean") return expect(value.is_boolean(), "", where, "is not a boolean");
    if (type == "string | null") return expect(value.is_string() || value.is_null(), "", where, "is not a string or null");
    if (type.ends_with("[]")) {
      // "RelationInfo[]" becomes "RelationInfo". The item is always taken as a record, so a list
      // of plain values would be faulted, though an empty list passes without its item name being
      // looked up.
      const std::string item = type.substr(0, type.size() - 2);
      if (!value.is_array()) return fault(item, where, "is not a list");
      for (std::size_t i = 0; i < value.size(); ++i) record(value[i], item, where + "[" + std::to_string(i) + "]");
      return;
    }
    record(value, type, where);
  }

  // Moves the list out, so the walker is spent afterwards; the `&&` makes the caller say so with
  // std::move.
  std::vector<std::string> faults() && { return std::move(faults_); }

 private:
  void record(const ordered_json& value, const std::string& name, const std::string& where) {
    const auto& results = contract().records.at("results");
    if (!results.contains(name)) return fault(name, where, "is not a result record of contract/records.json");
    if (!value.is_object()) return fault(name, where, "is not an object");
    const auto& members = results.at(name);
    const auto nested = contract().records.at("nested").value(name, json::object());
    for (const auto& [member, part] : value.items()) {
      if (!members.contains(member)) {
        fault(name, where, "writes `" + member + "`, which the contract does not name");
      } else if (nested.contains(member)) {
        // Only members listed as nested have their values checked. A null there is a fault unless
        // the nested type admits null.
        this->value(part, nested.at(member).get<std::string>(), where.empty() ? member : where + "." + member);
      }
    }
    for (const auto& [member, need] : members.items()) {
      // Presence is what counts: a required member holding null passes here.
      if (need == "required" && !value.contains(member)) fault(name, where, "lacks its required `" + member + "`");
    }
  }

  void expect(bool holds, const std::string& name, const std::string& where, const std::string& what) {
    if (!holds) fault(name, where, what);
  }

  void fault(const std::string& name, const std::string& where, const std::string& what) {
    std::string text = command_ + ": " + (name.empty() ? std::string("the reply") : name);
    if (!where.empty()) text += " at " + where;
    faults_.push_back(text + " " + what);
  }

  std::string command_;
  std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> contract_faults(const std::string& command, const ordered_json& reply) {
  const auto& commands = contract().commands;
  if (!commands.contains(command)) return {command + " is not in contract/commands.json"};
  ReplyCheck check(command);
  check.value(reply, commands.at(command).at("result").get<std::string>(), "");
  return std::move(check).faults();
}

}  // namespace vantora::test
