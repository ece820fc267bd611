#include "commands/arguments.h"

#include "types/json_values.h"

namespace vantora {

const nlohmann::json& Arguments::require(std::string_view key) const {
  auto found = args_.find(key);
  if (found == args_.end()) {
    throw CommandError("command " + command_ + " missing required key " + std::string(key), FailureCode::InvalidArgs);
  }
  return *found;
}

const nlohmann::json* Arguments::find_present(std::string_view key) const {
  auto found = args_.find(key);
  if (found == args_.end() || found->is_null()) return nullptr;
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

}  // namespace vantora
