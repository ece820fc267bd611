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

  void string(std::string_view text);  // `text` must be valid UTF-8
  void boolean(bool value);
  void int64(std::int64_t value);
  void uint64(std::uint64_t value);
  void number(double value);  // finite values only; shortest text that reads back the same
  void null();
  void raw(std::string_view json);  // an already serialised JSON value

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void before_value();

  std::string out_;
  std::vector<bool> first_in_scope_;
  bool after_key_ = false;
};

// Appends `text` as a quoted JSON string (escaping as nlohmann::json::dump does).
void append_json_string(std::string& out, std::string_view text);

}  // namespace vantora
