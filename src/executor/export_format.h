// Row text of an export file. CSV follows RFC 4180: a header row of the column names, CRLF
// line ends, a field quoted (with its quotes doubled) when it holds a comma, quote, CR or LF;
// an empty text is written as "" so that it stays apart from SQL NULL, which is nothing.
// Formula-safe CSV (the default): a cell or column name that a spreadsheet would run as a
// formula (its text starts with '=', '+', '-', '@', a tab or a CR) is written with a leading
// apostrophe, which spreadsheets take as "this is text" and do not show. Cells of numeric
// columns (integers, oid, floats, numeric) and texts that are one plain decimal number ("-5",
// "+1.5e3") are numbers, never formulas, and stay as the server printed them. With
// CsvFormulas::AsStored every text goes out exactly as stored (for a file to be loaded back).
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
#include "values/text_cell.h"

namespace vantora {

enum class ExportFormat { Csv, JsonLines };

// How CSV texts that a spreadsheet would run as formulas are written (see above).
enum class CsvFormulas { Neutralized, AsStored };

// "csv" or "jsonl"; anything else is refused with the accepted names.
Outcome<ExportFormat> parse_export_format(std::string_view name);

// The columns of rows given as their values' texts: their names and type OIDs, in order.
struct TextColumns {
  std::vector<std::string> names;
  std::vector<Oid> types;
};

// Writes the rows of text-format results of one shape in one format: rows of a PGresult, or
// rows given as texts (a result read back from its spill file), with the same bytes for the
// same values.
class ExportRowWriter {
 public:
  explicit ExportRowWriter(ExportFormat format, CsvFormulas formulas = CsvFormulas::Neutralized)
      : format_(format), formulas_(formulas) {}

  // The CSV header row (nothing for JSON lines), from any result of the shape.
  void append_header(std::string& out, const PGresult& shape) const;
  // Row `row` of `result`.
  void append_row(std::string& out, const PGresult& result, int row);
  // The CSV header row of columns named `names`.
  void append_header(std::string& out, const std::vector<std::string>& names) const;
  // A row of `columns` given as one text per column.
  void append_row(std::string& out, const TextColumns& columns, const std::vector<TextCell>& cells);

 private:
  struct Member {
    std::string key;  // the quoted name and ':'
    CellGroup group;
    bool document;  // json or jsonb
  };
  // One row; `cell(column)` gives a value as a TextCell.
  template <typename CellAt>
  void append_cells(std::string& out, const std::vector<std::string>& names, const std::vector<Oid>& types,
                    const CellAt& cell);

  void append_csv_cell(std::string& out, std::string_view text, bool numeric) const;

  ExportFormat format_;
  CsvFormulas formulas_;
  std::vector<Member> members_;  // JSON lines, made from the first row's shape
  TextColumns shape_;            // a PGresult's columns, taken from its first row
};

// Appends one CSV field, exactly as `text` is.
void append_csv_field(std::string& out, std::string_view text);

// True when a spreadsheet would read `text` as a formula: it starts with '=', '+', '-', '@', a
// tab or a CR and is not one plain decimal number.
bool runs_as_formula(std::string_view text);

}  // namespace vantora
