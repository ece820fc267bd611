// A value or the text of an expected refusal (a bad name, a missing row). Database failures
// are not outcomes: the connection manager throws them as ConnectionError.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vantora {

template <typename T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose

  static Outcome failure(std::string message) {
    Outcome outcome;
    outcome.error_ = std::move(message);
    return outcome;
  }

  bool ok() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  const std::string& error() const noexcept { return error_; }

  // The value, or `Error(error())` thrown: for callers whose refusals are exceptions.
  template <typename Error>
  T value_or_throw() && {
    if (!ok()) throw Error(error_);
    return std::move(*value_);
  }

 private:
  Outcome() = default;

  std::optional<T> value_;
  std::string error_;
};

}  // namespace vantora
