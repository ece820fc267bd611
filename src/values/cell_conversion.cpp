#include "values/cell_conversion.h"

#include <charconv>
#include <cstdint>

#include "types/json_writer.h"
#include "values/type_oids.h"
#include "runtime/utf8.h"

namespace vantora {
namespace {

// int8 and int4 print as an optional minus and decimal digits without leading zeros: already
// a JSON integer, written as it is once its form is checked.
bool append_integer_text(std::string& out, std::string_view text) {
  constexpr std::size_t kMostDigits = 19;  // int8's range
  const std::string_view digits = text.substr(!text.empty() && text.front() == '-' ? 1 : 0);
  if (digits.empty() || digits.size() > kMostDigits || (digits.front() == '0' && digits.size() > 1)) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  out.append(text);
  return true;
}

// float8 prints as the shortest text that reads back exactly (extra_float_digits above 0), or
// NaN, Infinity, -Infinity, which JSON has no form for.
bool append_float8_text(std::string& out, std::string_view text) {
  if (text == "NaN" || text == "Infinity" || text == "-Infinity") {
    out.append("null");
    return true;
  }
  double value;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  append_json_number(out, value);
  return true;
}

bool append_bool_text(std::string& out, std::string_view text) {
  if (text == "t") out.append("true");
  else if (text == "f") out.append("false");
  else return false;
  return true;
}

// Appends the group's own form; false, with nothing appended, when the text does not read as it.
bool append_typed(std::string& out, CellGroup group, std::string_view text) {
  switch (group) {
    case CellGroup::Int8:
    case CellGroup::Int4: return append_integer_text(out, text);
    case CellGroup::Float8: return append_float8_text(out, text);
    case CellGroup::Bool: return append_bool_text(out, text);
    case CellGroup::Text:
    case CellGroup::Other: return false;
  }
  return false;
}

}  // namespace

CellGroup cell_group(Oid type) {
  using namespace type_oid;
  switch (type) {
    case kText: case kVarchar: case kBpchar: case kName: case kUnknown: return CellGroup::Text;
    case kInt8: return CellGroup::Int8;
    case kInt4: return CellGroup::Int4;
    case kFloat8: return CellGroup::Float8;
    case kBool: return CellGroup::Bool;
    default: return CellGroup::Other;
  }
}

bool append_cell_json(std::string& out, CellGroup group, std::string_view text, bool is_null, CellLimit limit) {
  if (is_null) {
    out.append("null");
    return true;
  }
  if (text.size() > limit.max_bytes) {
    append_json_string(out, utf8_prefix(text, limit.max_bytes));
    return false;
  }
  if (!append_typed(out, group, text)) append_json_string(out, text);
  return true;
}

}  // namespace vantora
