// The outcome of decoding one JSON value: the value, or the decoder's description of why the
// JSON does not fit. Decoding failures are an expected flow (the page may send anything), so
// they travel as values.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace vantora {

template <typename T>
class Decoded {
 public:
  static Decoded success(T value) { return Decoded(std::move(value), {}); }
  static Decoded failure(std::string description) {
    return Decoded(std::nullopt, std::move(description));
  }

  bool ok() const noexcept { return value_.has_value(); }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  const std::string& error() const noexcept { return error_; }

 private:
  Decoded(std::optional<T> value, std::string error)
      : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  std::string error_;
};

}  // namespace vantora
