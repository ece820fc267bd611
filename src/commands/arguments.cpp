/*
 * Turns the named values of a command's JSON arguments into typed ones, and rejects what is
 * missing or does not decode. Every read first checks the key against the command's declaration,
 * then looks it up, then passes the decoder's outcome through take(), which returns the value or
 * throws. Mistakes in the calling code leave as std::logic_error, mistakes in the caller's data as
 * CommandError with InvalidArgs.
 */
#include "commands/arguments.h"

#include <stdexcept>

#include "types/json_values.h"

namespace vantora {
namespace {

DeclaredArguments declared_or_throw(std::string_view command) {
  auto declared = declared_arguments(command);
  if (!declared) throw std::logic_error("command " + std::string(command) + " is not in the dispatch table");
  return *declared;
}

}  // namespace

Arguments::Arguments(std::string_view command, const nlohmann::json& args)
    : Arguments(command, declared_or_throw(command), args) {}

void Arguments::check_declared(std::string_view key, std::optional<Need> need) const {
  for (const auto& argument : declared_) {
    if (argument.name != key) continue;
    // With no need given, being declared is enough. Otherwise the two must match: reading a
    // required `pid` through optional_int64 ends in "reads its required argument `pid` as
    // optional".
    if (need && argument.need != *need) {
      throw std::logic_error("command " + command_ + " reads its " +
                             (argument.need == Need::Required ? "required" : "optional") + " argument `" +
                             std::string(key) + "` as " + (*need == Need::Required ? "required" : "optional"));
    }
    return;
  }
  throw std::logic_error("command " + command_ + " reads the undeclared argument `" + std::string(key) + "`");
}

const nlohmann::json& Arguments::require(std::string_view key) const {
  check_declared(key, Need::Required);
  auto found = args_.find(key);
  // Only absence is caught here. A required key that holds null passes and is left to the decoder
  // to judge.
  if (found == args_.end()) {
    throw CommandError("command " + command_ + " missing required key " + std::string(key), FailureCode::InvalidArgs);
  }
  return *found;
}

const nlohmann::json* Arguments::find_present(std::string_view key) const {
  check_declared(key, Need::Optional);
  auto found = args_.find(key);
  if (found == args_.end() || found->is_null()) return nullptr;
  // Points into the caller's JSON, not to a copy, so it holds only while that object lives
  // unchanged.
  return &*found;
}

void Arguments::reject_invalid(std::string_view key, const std::string& description) const {
  throw CommandError("invalid args `" + std::string(key) + "` for command `" + command_ +
                     "`: " + description, FailureCode::InvalidArgs);
}

std::string Arguments::string(std::string_view key) const {
  return take(key, decode_string(require(key)));
}

std::optional<std::string> Arguments::optional_string(std::string_view key) const {
  const auto* value = find_present(key);
  if (!value) return std::nullopt;
  return take(key, decode_string(*value));
}

std::int64_t Arguments::int64(std::string_view key) const { return take(key, decode_int64(require(key))); }

std::optional<std::int64_t> Arguments::optional_int64(std::string_view key) const {
  const auto* value = find_present(key);
  if (!value) return std::nullopt;
  return take(key, decode_int64(*value));
}

std::optional<bool> Arguments::optional_bool(std::string_view key) const {
  const auto* value = find_present(key);
  if (!value) return std::nullopt;
  return take(key, decode_bool(*value));
}

bool Arguments::given(std::string_view key) const {
  // Presence may be asked of either sort of argument, so no need is passed; an undeclared key
  // still throws.
  check_declared(key, std::nullopt);
  auto found = args_.find(key);
  return found != args_.end() && !found->is_null();
}

}  // namespace vantora
