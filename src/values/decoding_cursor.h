// Reads the fields of a binary-format value one after another (big-endian integers, byte
// runs), refusing to run past the end. Every binary value the core decodes goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vantora {

// A value whose bytes do not have the expected binary form: a fault of the statement or of
// the server, never of user input.
class ResultFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DecodingCursor {
 public:
  explicit DecodingCursor(std::string_view bytes) : bytes_(bytes) {}

  // An unsigned big-endian field of `width` bytes (at most 8).
  std::uint64_t unsigned_field(std::size_t width) {
    need(width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[position_ + i]);
    }
    position_ += width;
    return value;
  }

  std::int32_t int32() { return static_cast<std::int32_t>(unsigned_field(4)); }

  std::string_view take(std::size_t length) {
    need(length);
    auto piece = bytes_.substr(position_, length);
    position_ += length;
    return piece;
  }

  bool at_end() const { return position_ == bytes_.size(); }

 private:
  void need(std::size_t length) const {
    if (bytes_.size() - position_ < length) throw ResultFormatError("truncated binary value");
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace vantora
