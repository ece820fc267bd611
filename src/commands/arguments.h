// Reads a command's named arguments from its JSON object and rejects with the bridge's own
// texts: "command <name> missing required key <key>" for an absent required key, and
// "invalid args `<key>` for command `<name>`: <description>" for a value that does not decode.
// Optional arguments may be absent or null; unknown keys are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_error.h"
#include "runtime/outcome.h"

namespace vantora {

class Arguments {
 public:
  // `args` must outlive the reader.
  Arguments(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  std::int64_t int64(std::string_view key) const;
  std::optional<std::int64_t> optional_int64(std::string_view key) const;
  std::optional<bool> optional_bool(std::string_view key) const;

  // A record argument, e.g. record("request", decode_connect_request).
  template <typename Record>
  Record record(std::string_view key, Outcome<Record> (*decode)(const nlohmann::json&)) const {
    return take(key, decode(require(key)));
  }

 private:
  const nlohmann::json& require(std::string_view key) const;
  const nlohmann::json* find_present(std::string_view key) const;  // null counts as absent
  [[noreturn]] void reject_invalid(std::string_view key, const std::string& description) const;

  template <typename T>
  T take(std::string_view key, Outcome<T> decoded) const {
    if (!decoded.ok()) reject_invalid(key, decoded.error());
    return std::move(decoded).value();
  }

  std::string command_;
  const nlohmann::json& args_;
};

}  // namespace vantora
