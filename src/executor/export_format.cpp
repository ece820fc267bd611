/*
 * Turns query rows into CSV or JSON lines text, appended to a string that the caller owns. Both
 * append_row overloads wrap their row in a callback that yields one cell by column index, and
 * append_cells does the formatting, so both sources share one path. The writer keeps column data
 * from its first row, so one writer serves rows of one shape. In CSV the caller appends the header
 * before the first row, as append_row adds none.
 */
#include "executor/export_format.h"

#include <array>
#include <limits>

#include "types/json_writer.h"
#include "values/type_oids.h"
#include "runtime/utf8.h"

namespace vantora {
namespace {

// Bytes that make a CSV field quoted.
constexpr std::array<bool, 256> kNeedsQuotes = [] {
  std::array<bool, 256> table{};
  table[static_cast<unsigned char>(',')] = true;
  table[static_cast<unsigned char>('"')] = true;
  table[static_cast<unsigned char>('\r')] = true;
  table[static_cast<unsigned char>('\n')] = true;
  return table;
}();

bool needs_quotes(std::string_view text) {
  // Empty text is quoted to tell it from NULL; "\." alone would end a COPY FROM reading the file.
  if (text.empty() || text == "\\.") return true;
  for (const char c : text) {
    // The cast keeps bytes above 127, as in UTF-8 text, from becoming negative indexes where char
    // is signed.
    if (kNeedsQuotes[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

constexpr std::string_view kLineEnd = "\r\n";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at`; returns where they end.
std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// A sign, digits with at most one point among or around them (at least one digit), and an
// optional exponent: what every spreadsheet reads as a number.
bool is_plain_number(std::string_view text) {
  // For "-1.5e3", `at` is 1, the integer digits end at 2, the fraction ends at 4 (two digits in
  // all) and the exponent ends at 6, the size, so it is a number.
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t end = skip_digits(text, at);
  std::size_t digits = end - at;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction = skip_digits(text, end + 1);
    digits += fraction - (end + 1);
    end = fraction;
  }
  // Counting both sides of the point lets "5." and ".5" pass, while "-" and "." fail here.
  if (digits == 0) return false;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    end = skip_digits(text, exponent);
    // An exponent mark needs digits after it: "1e" and "1e+" are no numbers.
    if (end == exponent) return false;
  }
  // Text left over means an expression rather than a number: "-1+2" stops at index 2 of 4.
  return end == text.size();
}

// The server prints values of these types as numbers (or NaN, Infinity): no formula.
bool is_numeric_type(Oid type) {
  switch (type) {
    case type_oid::kInt2:
    case type_oid::kInt4:
    case type_oid::kInt8:
    case type_oid::kOid:
    case type_oid::kFloat4:
    case type_oid::kFloat8:
    case type_oid::kNumeric: return true;
    default: return false;
  }
}

// A valid JSON document holds line breaks only as whitespace between tokens (inside a string
// they are escaped): as spaces, the document keeps its meaning and its line.
void append_document_on_one_line(std::string& out, std::string_view document) {
  // `out` may already hold earlier rows, whose line ends must stay, so only the bytes appended
  // here are changed.
  const std::size_t start = out.size();
  out.append(document);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
  }
}

}  // namespace

Outcome<ExportFormat> parse_export_format(std::string_view name) {
  if (name == "csv") return ExportFormat::Csv;
  if (name == "jsonl") return ExportFormat::JsonLines;
  return Outcome<ExportFormat>::failure("Unknown export format: " + std::string(name) +
                                        " (expected \"csv\" or \"jsonl\")");
}

void append_csv_field(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    // A quote inside is written twice: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

bool runs_as_formula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r': return true;
    case '+':
    // "-5" passes as a number, while "-A1" counts as a formula.
    case '-': return !is_plain_number(text);
    default: return false;
  }
}

void ExportRowWriter::append_csv_cell(std::string& out, std::string_view text, bool numeric) const {
  // The column's type decides before the text does: "-Infinity" in a float column stays as it is,
  // but in a text column it gets the apostrophe.
  if (formulas_ == CsvFormulas::Neutralized && !numeric && runs_as_formula(text)) {
    // The apostrophe goes on before quoting, so it lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    std::string safe = "'";
    safe.append(text);
    append_csv_field(out, safe);
    return;
  }
  append_csv_field(out, text);
}

void ExportRowWriter::append_header(std::string& out, const PGresult& shape) const {
  std::vector<std::string> names;
  for (int column = 0; column < PQnfields(&shape); ++column) names.emplace_back(PQfname(&shape, column));
  append_header(out, names);
}

void ExportRowWriter::append_header(std::string& out, const std::vector<std::string>& names) const {
  if (format_ != ExportFormat::Csv) return;
  for (std::size_t column = 0; column < names.size(); ++column) {
    if (column != 0) out.push_back(',');
    // Names count as text even above a numeric column, so a column named "=x" is neutralized too.
    append_csv_cell(out, names[column], false);
  }
  out.append(kLineEnd);
}

template <typename CellAt>
void ExportRowWriter::append_cells(std::string& out, const std::vector<std::string>& names,
                                   const std::vector<Oid>& types, const CellAt& cell) {
  if (format_ == ExportFormat::Csv) {
    for (std::size_t column = 0; column < types.size(); ++column) {
      if (column != 0) out.push_back(',');
      const TextCell value = cell(column);
      // The comma is already out, so a NULL between a and b gives a,,b.
      if (value.is_null) continue;
      append_csv_cell(out, value.text, is_numeric_type(types[column]));
    }
    out.append(kLineEnd);
    return;
  }
  // Keys are escaped and numbered once, then reused for later rows; `names` must be at least as
  // long as `types` here.
  if (members_.empty()) {
    const auto distinct = distinct_member_names(names);
    for (std::size_t column = 0; column < types.size(); ++column) {
      std::string key;
      append_json_string(key, distinct[column]);
      key.push_back(':');
      const Oid type = types[column];
      members_.push_back({std::move(key), cell_group(type), type == type_oid::kJson || type == type_oid::kJsonb});
    }
  }
  // The largest possible limit, so that an export does not shorten long values.
  constexpr CellLimit kWhole{std::numeric_limits<std::size_t>::max()};
  out.push_back('{');
  for (std::size_t index = 0; index < members_.size(); ++index) {
    const auto& member = members_[index];
    if (index != 0) out.push_back(',');
    out.append(member.key);
    const TextCell value = cell(index);
    // The server checked the document; bytes of a SQL_ASCII database that are no UTF-8 make it
    // a string instead.
    if (member.document && !value.is_null && is_valid_utf8(value.text)) append_document_on_one_line(out, value.text);
    else append_cell_json(out, member.group, value.text, value.is_null, kWhole);
  }
  out.push_back('}');
  out.push_back('\n');
}

void ExportRowWriter::append_row(std::string& out, const PGresult& result, int row) {
  // The names are copied into strings because PQfname's pointers belong to the result, which may
  // be cleared before the next row.
  if (shape_.names.empty() && PQnfields(&result) > 0) {
    for (int column = 0; column < PQnfields(&result); ++column) {
      shape_.names.emplace_back(PQfname(&result, column));
      shape_.types.push_back(PQftype(&result, column));
    }
  }
  append_cells(out, shape_.names, shape_.types, [&result, row](std::size_t index) {
    const int column = static_cast<int>(index);
    // The view points into `result` and is used only during this call. PQgetvalue gives an empty
    // string for NULL, so PQgetisnull has to tell the two apart.
    return TextCell{std::string_view(PQgetvalue(&result, row, column),
                                     static_cast<std::size_t>(PQgetlength(&result, row, column))),
                    PQgetisnull(&result, row, column) != 0};
  });
}

void ExportRowWriter::append_row(std::string& out, const TextColumns& columns, const std::vector<TextCell>& cells) {
  append_cells(out, columns.names, columns.types, [&cells](std::size_t index) {
    // A row with fewer cells than columns is filled up with NULLs, which keeps its fields in line
    // with the header.
    return index < cells.size() ? cells[index] : TextCell{{}, true};
  });
}

}  // namespace vantora
