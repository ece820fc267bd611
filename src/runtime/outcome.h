// The one carrier of the core's expected refusals: a value, or the text of why there is none
// (JSON that does not fit a decoder, a bad name, a missing row, an invalid sort). The text is
// complete as it stands; whoever passes it to the page adds the fixed prefix of its kind (see
// the error policy in commands/dispatch.h). Database failures are not outcomes: the connection
// manager throws them as ConnectionError.
#pragma once

#include <cassert>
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

  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  // Empty when ok().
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
