// Row text of an export file. CSV follows RFC 4180: a header row of the column names, CRLF
// line ends, a field quoted (with its quotes doubled) when it holds a comma, quote, CR or LF;
// an empty text is written as "" so that it stays apart from SQL NULL, which is nothing.
// JSON lines: one object per row and line, members in column order, named as distinct_member_names
// says (a repeated name numbered); values in the JSON forms of the query replies, except json and
// jsonb documents, which are written as the documents themselves, exactly as the server printed
// them (its digits, member order and repeated keys).
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/outcome.h"
#include "values/result_rows.h"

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
  struct Member {
    std::string key;  // the quoted name and ':'
    CellGroup group;
    bool document;  // json or jsonb
  };
  void append_object(std::string& out, const PGresult& result, int row);

  ExportFormat format_;
  std::vector<Member> members_;  // JSON lines, made from the first row's shape
};

// Appends one CSV field.
void append_csv_field(std::string& out, std::string_view text);

}  // namespace vantora
