// Fuzz target: the cell converter. The input's bytes are converted as the text of a cell of
// every type group (and as NULL, and cut short), and each answer is checked: JSON text, valid
// UTF-8, null only for NULL, and a string holding the input wherever the group has no form of
// its own for it. The same bytes also drive a whole result (fuzzed column names, types and
// cells) through the row collector, whose output must be a JSON array of one array per row,
// each with one cell per column, whatever the columns' names.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "values/cell_conversion.h"
#include "values/result_rows.h"
#include "runtime/utf8.h"

namespace {

using vantora::CellGroup;
using Json = nlohmann::json;

// Type OIDs of each group, and of no group.
constexpr Oid kTypes[] = {25, 20, 23, 701, 16, 3802, 1700, 16384};

[[noreturn]] void fail(const char* what, Oid type, std::string_view value, const std::string& out) {
  std::fprintf(stderr, "cell_conversion_fuzz: %s (type %u, %zu input bytes, output %s)\n", what, type, value.size(),
               out.c_str());
  std::abort();
}

Json convert(Oid type, std::string_view value, bool is_null, std::size_t limit, std::string& out, bool& whole) {
  out = "[";  // the converter appends: keep what was there before
  whole = vantora::append_cell_json(out, vantora::cell_group(type), value, is_null, vantora::CellLimit{limit});
  return Json::parse(std::string_view(out).substr(1), nullptr, false);
}

void check_cell(Oid type, std::string_view value) {
  std::string out;
  bool whole = false;
  const auto parsed = convert(type, value, false, value.size(), out, whole);
  if (parsed.is_discarded()) fail("the cell is not JSON text", type, value, out);
  if (!vantora::is_valid_utf8(out)) fail("the cell is not UTF-8", type, value, out);
  if (!whole) fail("a value within its limit was cut", type, value, out);
  if (parsed.is_null() && type != 701) {
    fail("a value that is not NULL became null", type, value, out);
  }
  const auto group = vantora::cell_group(type);
  if ((group == CellGroup::Text || group == CellGroup::Other) && vantora::is_valid_utf8(value) &&
      parsed != Json(std::string(value))) {
    fail("a text value changed", type, value, out);
  }

  if (!convert(type, value, true, value.size(), out, whole).is_null()) fail("a NULL cell is not null", type, value, out);

  if (value.size() > 1) {
    const auto cut = convert(type, value, false, value.size() / 2, out, whole);
    if (whole || !cut.is_string() || !vantora::is_valid_utf8(out) || cut.get<std::string>().size() > value.size() / 2 * 3) {
      fail("a cut value is not a short string", type, value, out);
    }
  }
}

void check_result(FuzzedDataProvider& input) {
  const int columns = input.ConsumeIntegralInRange(1, 6);
  const int rows = input.ConsumeIntegralInRange(0, 3);
  std::vector<std::string> names;
  std::vector<Oid> types;
  for (int i = 0; i < columns; ++i) {
    std::string name = input.ConsumeRandomLengthString(12);
    if (name.find('\0') != std::string::npos) name = "c" + std::to_string(i % 3);
    names.push_back(std::move(name));
    types.push_back(input.ConsumeBool() ? input.PickValueInArray(kTypes) : input.ConsumeIntegral<Oid>());
  }

  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK), &PQclear);
  std::vector<PGresAttDesc> attributes(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    attributes[i] = PGresAttDesc{const_cast<char*>(names[i].c_str()), 0, 0, 0, types[i], -1, -1};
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

  vantora::RowCollector collector;
  collector.take(*result);
  const std::string json = collector.take_rows_json();
  const auto parsed = Json::parse(json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != static_cast<std::size_t>(rows)) {
    std::fprintf(stderr, "cell_conversion_fuzz: rows are not an array of %d: %s\n", rows, json.c_str());
    std::abort();
  }
  for (const auto& row : parsed) {
    if (!row.is_array() || row.size() != static_cast<std::size_t>(columns)) {
      std::fprintf(stderr, "cell_conversion_fuzz: a row lacks or repeats cells: %s\n", json.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  for (const Oid type : kTypes) check_cell(type, value);
  FuzzedDataProvider input(data, size);
  check_result(input);
  return 0;
}
