// Row text of an export file. CSV follows RFC 4180: a header row of the column names, CRLF
// line ends, a field quoted (with its quotes doubled) when it holds a comma, quote, CR or LF;
// an empty text is written as "" so that it stays apart from SQL NULL, which is nothing.
// JSON lines: one row object per line, in the same JSON forms as the query replies.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>

#include "runtime/outcome.h"
#include "values/row_objects.h"

namespace vantora {

enum class ExportFormat { Csv, JsonLines };

// "csv" or "jsonl"; anything else is refused with the accepted names.
Outcome<ExportFormat> parse_export_format(std::string_view name);

// Writes the rows of text-format results of one shape in one format.
class ExportRowWriter {
 public:
  explicit ExportRowWriter(ExportFormat format) : format_(format) {}

  // The CSV header row (nothing for JSON lines), from any result of the shape.
  void append_header(std::string& out, const PGresult& shape) const;
  // Row `row` of `result`.
  void append_row(std::string& out, const PGresult& result, int row);

 private:
  ExportFormat format_;
  std::optional<RowObjectWriter> objects_;  // JSON lines, made from the first row's shape
  std::vector<std::string> cut_;            // never filled: export values are not cut
};

// Appends one CSV field.
void append_csv_field(std::string& out, std::string_view text);

}  // namespace vantora
