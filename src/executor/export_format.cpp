/*
 * Turns result rows into export text, appended to a buffer that the caller owns and empties. For
 * CSV the header is asked for once, before the rows, and each field is quoted only where its text
 * requires it. JSON lines have no header, since each object carries its column names, and go
 * through one row writer kept between calls.
 */
#include "executor/export_format.h"

#include <array>
#include <limits>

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
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be a
    // negative index.
    if (kNeedsQuotes[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

constexpr std::string_view kLineEnd = "\r\n";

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
    // Doubling the quotes turns say "hi" into "say ""hi""".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void ExportRowWriter::append_header(std::string& out, const PGresult& shape) const {
  if (format_ != ExportFormat::Csv) return;
  const int columns = PQnfields(&shape);
  for (int column = 0; column < columns; ++column) {
    if (column != 0) out.push_back(',');
    append_csv_field(out, PQfname(&shape, column));
  }
  out.append(kLineEnd);
}

void ExportRowWriter::append_row(std::string& out, const PGresult& result, int row) {
  if (format_ == ExportFormat::JsonLines) {
    // Made once and reused, so later results must have the same columns as the first.
    if (!objects_) objects_.emplace(result);
    objects_->append_row(out, result, row, CellLimit{std::numeric_limits<std::size_t>::max()}, cut_);
    out.push_back('\n');
    return;
  }
  const int columns = PQnfields(&result);
  for (int column = 0; column < columns; ++column) {
    if (column != 0) out.push_back(',');
    // The comma is already out, so a NULL leaves an empty place: the row 1, NULL, empty text
    // becomes 1,,"".
    if (PQgetisnull(&result, row, column)) continue;
    append_csv_field(out, std::string_view(PQgetvalue(&result, row, column),
                                           static_cast<std::size_t>(PQgetlength(&result, row, column))));
  }
  out.append(kLineEnd);
}

}  // namespace vantora
