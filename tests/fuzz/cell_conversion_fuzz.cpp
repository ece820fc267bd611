// Fuzz target: the cell converter. The input's bytes are decoded as a cell of every type group
// (and as NULL), and each answer is checked against what the group's binary format says; the
// same bytes also drive a whole result (fuzzed column names, types and cells) through the row
// object writer, whose output must be a JSON array of one object per row.
#include <endian.h>
#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "executor/row_conversion.h"
#include "executor/utf8.h"

namespace {

using vantora::CellGroup;
using Json = nlohmann::json;

constexpr CellGroup kGroups[] = {CellGroup::Text, CellGroup::VersionedText, CellGroup::Int8,
                                 CellGroup::Int4, CellGroup::Float8,        CellGroup::Bool,
                                 CellGroup::Json, CellGroup::Jsonb,         CellGroup::Other};

[[noreturn]] void fail(const char* what, CellGroup group, std::string_view value, const std::string& out) {
  std::fprintf(stderr, "cell_conversion_fuzz: %s (group %d, %zu input bytes, output %s)\n", what,
               static_cast<int>(group), value.size(), out.c_str());
  std::abort();
}

// The JSON value the group's binary format describes, or null when the bytes do not fit it.
Json expected_cell(CellGroup group, std::string_view value) {
  auto text = [](std::string_view bytes) { return vantora::is_valid_utf8(bytes) ? Json(std::string(bytes)) : Json(); };
  auto versioned = [](std::string_view bytes) -> std::optional<std::string_view> {
    if (bytes.empty() || bytes.front() != 1) return std::nullopt;
    return bytes.substr(1);
  };
  auto document = [](std::string_view bytes) {
    if (!vantora::is_valid_utf8(bytes)) return Json();
    auto parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded()) return Json();
    // A number too large for a double (1e400 is valid JSON) has no JSON form: it reads back as null.
    return Json::parse(parsed.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  switch (group) {
    case CellGroup::Text: return text(value);
    case CellGroup::VersionedText: {
      auto payload = versioned(value);
      return payload ? text(*payload) : Json();
    }
    case CellGroup::Int8: {
      if (value.size() != 8) return Json();
      std::uint64_t raw;
      std::memcpy(&raw, value.data(), 8);
      return Json(static_cast<std::int64_t>(be64toh(raw)));
    }
    case CellGroup::Int4: {
      if (value.size() != 4) return Json();
      std::uint32_t raw;
      std::memcpy(&raw, value.data(), 4);
      return Json(static_cast<std::int32_t>(be32toh(raw)));
    }
    case CellGroup::Float8: {
      if (value.size() != 8) return Json();
      std::uint64_t raw;
      std::memcpy(&raw, value.data(), 8);
      raw = be64toh(raw);
      double number;
      std::memcpy(&number, &raw, 8);
      return std::isfinite(number) ? Json(number) : Json();
    }
    case CellGroup::Bool: return value.size() == 1 ? Json(value.front() != 0) : Json();
    case CellGroup::Json: return document(value);
    case CellGroup::Jsonb: {
      auto payload = versioned(value);
      return payload ? document(*payload) : Json();
    }
    case CellGroup::Other: return Json();
  }
  return Json();
}

void check_cell(CellGroup group, std::string_view value) {
  std::string out = "[";  // the converter appends: keep what was there before
  vantora::append_cell_json(out, group, value, /*is_null=*/false);
  const auto parsed = Json::parse(std::string_view(out).substr(1), nullptr, false);
  if (parsed.is_discarded()) fail("the cell is not JSON text", group, value, out);
  if (parsed != expected_cell(group, value)) fail("the cell's value differs from its binary form", group, value, out);
  if (!vantora::is_valid_utf8(out)) fail("the cell is not UTF-8", group, value, out);

  std::string null_out;
  vantora::append_cell_json(null_out, group, value, /*is_null=*/true);
  if (null_out != "null") fail("a NULL cell is not null", group, value, null_out);
}

// Column types the groups know, plus a few they do not; the rest come from the input.
constexpr Oid kTypes[] = {16, 19, 20, 21, 23, 25, 114, 700, 701, 705, 1042, 1043, 1700, 2950, 3802, 16384};
const char* const kTypeNames[] = {"", "citext", "ltree", "lquery", "ltxtquery", "int4", "my_enum"};

struct Column {
  std::string name;
  Oid type;
  std::string typname;
};

void check_result(FuzzedDataProvider& input) {
  const int columns = input.ConsumeIntegralInRange(1, 6);
  const int rows = input.ConsumeIntegralInRange(0, 3);
  std::vector<Column> described;
  for (int i = 0; i < columns; ++i) {
    Column column;
    column.name = input.ConsumeRandomLengthString(12);
    // Names reach the core as UTF-8 without zero bytes (the connection's client encoding).
    if (!vantora::is_valid_utf8(column.name) || column.name.find('\0') != std::string::npos) {
      column.name = "c" + std::to_string(i % 3);
    }
    column.type = input.ConsumeBool() ? input.PickValueInArray(kTypes) : input.ConsumeIntegral<Oid>();
    column.typname = input.PickValueInArray(kTypeNames);
    described.push_back(std::move(column));
  }

  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK), &PQclear);
  std::vector<PGresAttDesc> attributes(described.size());
  vantora::TypeNames names;
  for (std::size_t i = 0; i < described.size(); ++i) {
    attributes[i] = PGresAttDesc{const_cast<char*>(described[i].name.c_str()), 0, 0, 1, described[i].type, -1, -1};
    names.push_back(described[i].typname);
  }
  if (!PQsetResultAttrs(result.get(), columns, attributes.data())) std::abort();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const bool is_null = input.ConsumeBool();
      std::string value = input.ConsumeRandomLengthString(24);
      if (!PQsetvalue(result.get(), row, column, is_null ? nullptr : value.data(), is_null ? -1 : static_cast<int>(value.size()))) {
        std::abort();
      }
    }
  }

  const std::string json = vantora::rows_to_json(*result, names);
  const auto parsed = Json::parse(json, nullptr, false);
  std::set<std::string> distinct;
  for (const auto& column : described) distinct.insert(column.name);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != static_cast<std::size_t>(rows)) {
    std::fprintf(stderr, "cell_conversion_fuzz: rows are not an array of %d: %s\n", rows, json.c_str());
    std::abort();
  }
  for (const auto& object : parsed) {
    if (!object.is_object() || object.size() != distinct.size()) {
      std::fprintf(stderr, "cell_conversion_fuzz: a row object lacks or repeats members: %s\n", json.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  for (const auto group : kGroups) check_cell(group, value);
  FuzzedDataProvider input(data, size);
  check_result(input);
  return 0;
}
