/*
 * Builds JSON text by appending to one string. Keys and values first pass through before_value,
 * which decides on a comma from a stack with one flag per open object or array, and from whether a
 * key was just written. Begin and end calls must balance, and a key must be followed by one value.
 * The append functions do the escaping and number formatting and need no writer.
 */
#include "types/json_writer.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "runtime/utf8.h"

namespace vantora {

void JsonWriter::before_value() {
  // A value after its key takes no comma, since key() has already dealt with it. In {"a":1,"b":2}
  // the scope's flag is true at "a" and false at "b"; 1 and 2 return here.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_in_scope_.empty()) {
    if (!first_in_scope_.back()) out_.push_back(',');
    first_in_scope_.back() = false;
  }
}

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  first_in_scope_.push_back(true);
}

// Skips before_value, as a closing brace takes no comma. An object must be open: pop_back on an
// empty vector is undefined.
void JsonWriter::end_object() {
  out_.push_back('}');
  first_in_scope_.pop_back();
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  first_in_scope_.push_back(true);
}

void JsonWriter::end_array() {
  out_.push_back(']');
  first_in_scope_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
}

void JsonWriter::int64(std::int64_t value) {
  before_value();
  append_json_integer(out_, value);
}

void JsonWriter::uint64(std::uint64_t value) {
  before_value();
  append_json_integer(out_, value);
}

void JsonWriter::number(double value) {
  before_value();
  append_json_number(out_, value);
}

void JsonWriter::null() {
  before_value();
  out_.append("null");
}

void JsonWriter::raw(std::string_view json) {
  before_value();
  out_.append(json);
}

void JsonWriter::raw(std::string&& json) {
  before_value();
  // Keeps the buffer of the larger side. With 40 bytes written and a 1 MB value, the 40 go in
  // front of the value, whose buffer becomes out_. Any comma must already be in out_ by then.
  if (json.size() <= out_.size()) {
    out_.append(json);
    return;
  }
  json.insert(0, out_);
  out_ = std::move(json);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, i);
      if (length != 0) {
        i += length - 1;
        continue;
      }
      // Writes the pending run, then one replacement for this single byte. Scanning resumes at the
      // next byte, so two bad bytes give two replacements.
      out.append(text.data() + run_start, i - run_start);
      run_start = i + 1;
      out.append(kReplacementCharacter);
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out.push_back('"');
}

void append_json_integer(std::string& out, std::int64_t value) {
  // The longest values, such as -9223372036854775808, take 20 characters, so to_chars cannot run
  // out of room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void append_json_integer(std::string& out, std::uint64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[32];
  // Shortest digits that read back; past 1e16 in exponent form, since the fixed form of a large
  // double spells out its exact binary value (123456789012345683968, not 1.2345678901234568e+20).
  auto [end, ec] = std::fabs(value) >= 1e16 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific)
                                            : std::to_chars(buf, buf + sizeof buf, value);
  // to_chars adds no terminator, so the length comes from end. 2.0 gives "2" here and gains its
  // fraction below, while 100000.0 gives "1e+05" and stays as it is.
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out.append(text);
  // Keep it a floating-point literal, as the standard serializer writes it ("1.0", not "1").
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

}  // namespace vantora
