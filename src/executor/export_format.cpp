#include "executor/export_format.h"

#include <array>
#include <limits>

#include "types/json_writer.h"
#include "values/type_oids.h"
#include "values/utf8.h"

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
    if (kNeedsQuotes[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

constexpr std::string_view kLineEnd = "\r\n";

// A valid JSON document holds line breaks only as whitespace between tokens (inside a string
// they are escaped): as spaces, the document keeps its meaning and its line.
void append_document_on_one_line(std::string& out, std::string_view document) {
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
    append_object(out, result, row);
    out.push_back('\n');
    return;
  }
  const int columns = PQnfields(&result);
  for (int column = 0; column < columns; ++column) {
    if (column != 0) out.push_back(',');
    if (PQgetisnull(&result, row, column)) continue;
    append_csv_field(out, std::string_view(PQgetvalue(&result, row, column),
                                           static_cast<std::size_t>(PQgetlength(&result, row, column))));
  }
  out.append(kLineEnd);
}

void ExportRowWriter::append_object(std::string& out, const PGresult& result, int row) {
  if (members_.empty()) {
    const auto names = distinct_member_names(result);
    for (int column = 0; column < PQnfields(&result); ++column) {
      std::string key;
      append_json_string(key, names[static_cast<std::size_t>(column)]);
      key.push_back(':');
      const Oid type = PQftype(&result, column);
      members_.push_back({std::move(key), cell_group(type), type == type_oid::kJson || type == type_oid::kJsonb});
    }
  }
  constexpr CellLimit kWhole{std::numeric_limits<std::size_t>::max()};
  out.push_back('{');
  for (std::size_t index = 0; index < members_.size(); ++index) {
    const auto& member = members_[index];
    const int column = static_cast<int>(index);
    if (index != 0) out.push_back(',');
    out.append(member.key);
    const bool is_null = PQgetisnull(&result, row, column) != 0;
    const std::string_view text(PQgetvalue(&result, row, column),
                                static_cast<std::size_t>(PQgetlength(&result, row, column)));
    // The server checked the document; bytes of a SQL_ASCII database that are no UTF-8 make it
    // a string instead.
    if (member.document && !is_null && is_valid_utf8(text)) append_document_on_one_line(out, text);
    else append_cell_json(out, member.group, text, is_null, kWhole);
  }
  out.push_back('}');
}

}  // namespace vantora
