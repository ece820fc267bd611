// Reads a command's named arguments from its JSON object and rejects with the bridge's own
// texts: "command <name> missing required key <key>" for an absent required key, and
// "invalid args `<key>` for command `<name>`: <description>" for a value that does not decode.
// Optional arguments may be absent or null; unknown keys are ignored.
//
// Each command declares its arguments beside the dispatch table (dispatch.cpp), as
// contract/commands.json names them. Reading a key the command did not declare, or reading a
// required one as optional or the other way round, is a programming error: std::logic_error,
// which the dispatcher rejects as an internal failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_error.h"
#include "runtime/outcome.h"

namespace vantora {

enum class Need { Required, Optional };

struct DeclaredArgument {
  std::string_view name;
  Need need;
};
using DeclaredArguments = std::span<const DeclaredArgument>;

// The arguments `command` declares in the dispatch table; nullopt for a name not in it.
// Defined beside the table, in dispatch.cpp.
std::optional<DeclaredArguments> declared_arguments(std::string_view command);

class Arguments {
 public:
  // `args` must outlive the reader. The first form takes the command's declaration from the
  // dispatch table (std::logic_error for a command not in it).
  Arguments(std::string_view command, const nlohmann::json& args);
  Arguments(std::string_view command, DeclaredArguments declared, const nlohmann::json& args)
      : command_(command), declared_(declared), args_(args) {}

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  std::int64_t int64(std::string_view key) const;
  std::optional<std::int64_t> optional_int64(std::string_view key) const;
  std::optional<bool> optional_bool(std::string_view key) const;
  // Whether an argument, required or optional, is present and not null.
  bool given(std::string_view key) const;

  // A record argument, e.g. record("request", decode_connect_request).
  template <typename Record>
  Record record(std::string_view key, Outcome<Record> (*decode)(const nlohmann::json&)) const {
    return take(key, decode(require(key)));
  }
  template <typename Record>
  std::optional<Record> optional_record(std::string_view key, Outcome<Record> (*decode)(const nlohmann::json&)) const {
    const auto* value = find_present(key);
    if (!value) return std::nullopt;
    return take(key, decode(*value));
  }

 private:
  // Throws std::logic_error unless `key` is declared with `need` (any need when nullopt).
  void check_declared(std::string_view key, std::optional<Need> need) const;
  const nlohmann::json& require(std::string_view key) const;
  const nlohmann::json* find_present(std::string_view key) const;  // null counts as absent
  [[noreturn]] void reject_invalid(std::string_view key, const std::string& description) const;

  template <typename T>
  T take(std::string_view key, Outcome<T> decoded) const {
    if (!decoded.ok()) reject_invalid(key, decoded.error());
    return std::move(decoded).value();
  }

  std::string command_;
  DeclaredArguments declared_;
  const nlohmann::json& args_;
};

}  // namespace vantora
