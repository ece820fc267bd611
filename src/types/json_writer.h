// A direct, append-only JSON text writer. Records and row objects are written through it
// (it is the hot path of every query result), so it does no validation beyond keeping
// commas in the right places: callers write well-formed sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantora {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view text);  // invalid UTF-8 is written as U+FFFD
  void boolean(bool value);
  void int64(std::int64_t value);
  void uint64(std::uint64_t value);
  void number(double value);  // see append_json_number
  void null();
  void raw(std::string_view json);  // an already serialised JSON value
  // The same, taking over the buffer of `json` when it is the larger part: the text written
  // so far moves in front of it, inside its spare capacity when there is room, so a large
  // value (a result's rows) is never copied into a second buffer.
  void raw(std::string&& json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void before_value();

  std::string out_;
  std::vector<bool> first_in_scope_;
  bool after_key_ = false;
};

// Appends `text` as a quoted JSON string (escaping as nlohmann::json::dump does). Bytes that
// start no valid UTF-8 sequence are written as U+FFFD, so the output is always valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// The one rule for numbers in every JSON text the core writes. Integers: all their digits.
// Doubles: the shortest text that reads back as the same double, always with a fraction or an
// exponent ("2.0", "1e+21"); NaN and the infinities, which JSON cannot hold, are null.
void append_json_integer(std::string& out, std::int64_t value);
void append_json_integer(std::string& out, std::uint64_t value);
void append_json_number(std::string& out, double value);

}  // namespace vantora
