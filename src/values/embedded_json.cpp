#include "values/embedded_json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "types/json_writer.h"

namespace vantora {
namespace {

using Member = std::pair<std::string_view, simdjson::dom::element>;

// Nesting the standard parser is allowed to take; its writer recurses once per level.
constexpr std::size_t kStandardParserDepth = 1000;

// Whatever the fast parser does not take (numbers out of double range, integers past 64 bits)
// goes through the standard parser: written again, or not JSON. Deeper nesting than either
// parser takes is refused here too, so no document can exhaust the stack.
bool append_through_standard_parser(std::string& out, std::string_view text) {
  bool too_deep = false;
  const nlohmann::json::parser_callback_t depth_guard = [&too_deep](int depth, nlohmann::json::parse_event_t,
                                                                    nlohmann::json&) {
    if (static_cast<std::size_t>(depth) > kStandardParserDepth) too_deep = true;
    return !too_deep;
  };
  auto document = nlohmann::json::parse(text.begin(), text.end(), depth_guard, false);
  if (too_deep || document.is_discarded()) return false;
  out.append(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return true;
}

// Byte order of names; equal names keep their input order, so the last one is rightmost. Small
// objects (the usual case) are sorted by insertion, which unlike std::stable_sort allocates nothing.
void sort_members(std::vector<Member>::iterator first, std::vector<Member>::iterator last) {
  constexpr std::ptrdiff_t kInsertionLimit = 16;
  if (last - first > kInsertionLimit) {
    std::stable_sort(first, last, [](const Member& a, const Member& b) { return a.first < b.first; });
    return;
  }
  for (auto it = first; it != last; ++it) {
    Member moving = *it;
    auto hole = it;
    for (; hole != first && moving.first < (hole - 1)->first; --hole) *hole = *(hole - 1);
    *hole = moving;
  }
}

// Writes one parsed value; `members` is scratch space shared by every object level.
void append_element(std::string& out, simdjson::dom::element value, std::vector<Member>& members) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::OBJECT: {
      const std::size_t base = members.size();
      for (auto field : simdjson::dom::object(value)) members.emplace_back(field.key, field.value);
      sort_members(members.begin() + static_cast<std::ptrdiff_t>(base), members.end());
      const std::size_t end = members.size();
      out.push_back('{');
      bool first = true;
      for (std::size_t i = base; i < end; ++i) {
        if (i + 1 < end && members[i + 1].first == members[i].first) continue;
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, members[i].first);
        out.push_back(':');
        append_element(out, members[i].second, members);  // nested objects push past `end` and pop back
      }
      out.push_back('}');
      members.resize(base);
      return;
    }
    case element_type::ARRAY: {
      out.push_back('[');
      bool first = true;
      for (auto item : simdjson::dom::array(value)) {
        if (!first) out.push_back(',');
        first = false;
        append_element(out, item, members);
      }
      out.push_back(']');
      return;
    }
    case element_type::STRING: append_json_string(out, std::string_view(value)); return;
    case element_type::INT64: append_json_integer(out, std::int64_t(value)); return;
    case element_type::UINT64: append_json_integer(out, std::uint64_t(value)); return;
    case element_type::DOUBLE: append_json_number(out, double(value)); return;
    case element_type::BOOL: out.append(bool(value) ? "true" : "false"); return;
    case element_type::NULL_VALUE: out.append("null"); return;
  }
}

}  // namespace

struct EmbeddedJsonWriter::State {
  simdjson::dom::parser parser;
  std::string padded;  // the input followed by the zero padding the parser reads past the end
  std::vector<Member> members;
};

EmbeddedJsonWriter::EmbeddedJsonWriter() : state_(std::make_unique<State>()) {}
EmbeddedJsonWriter::~EmbeddedJsonWriter() = default;
EmbeddedJsonWriter::EmbeddedJsonWriter(EmbeddedJsonWriter&&) noexcept = default;
EmbeddedJsonWriter& EmbeddedJsonWriter::operator=(EmbeddedJsonWriter&&) noexcept = default;

bool EmbeddedJsonWriter::append(std::string& out, std::string_view text) {
  auto& padded = state_->padded;
  padded.assign(text);
  padded.append(simdjson::SIMDJSON_PADDING, '\0');
  simdjson::dom::element root;
  if (state_->parser.parse(padded.data(), text.size(), false).get(root) != simdjson::SUCCESS) {
    return append_through_standard_parser(out, text);
  }
  state_->members.clear();
  append_element(out, root, state_->members);
  return true;
}

}  // namespace vantora
