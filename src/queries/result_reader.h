// Reads the cells of a binary-format result by position into plain C++ values. The catalog
// statements name their column types, so each reader expects one wire form; a NULL cell reads
// as the type's empty value (catalog rows may carry NULL for expression index keys and
// procedure result types).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "values/decoding_cursor.h"

namespace vantora {

class ResultReader {
 public:
  explicit ResultReader(const PGresult* result) : result_(result) {}

  int row_count() const { return PQntuples(result_); }
  bool is_null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

  // text, varchar, name: the bytes as they are; NULL reads as "".
  std::string text(int row, int column) const;
  std::optional<std::string> optional_text(int row, int column) const;
  // int2, int4 or int8 (told apart by their width), widened; NULL reads as 0.
  std::int64_t integer(int row, int column) const;
  // bool; NULL reads as false.
  bool boolean(int row, int column) const;
  // A one- or more-dimensional array of text, varchar or name elements, flattened in storage
  // order. NULL elements are left out; a NULL array reads as empty.
  std::vector<std::string> text_array(int row, int column) const;

 private:
  std::string_view bytes(int row, int column) const;

  const PGresult* result_;
};

// The binary array form on its own, for unit tests: header, dimensions, then elements each
// with a 4-byte length (-1 for NULL).
std::vector<std::string> decode_text_array(std::string_view bytes);
// A big-endian two's-complement integer of 2, 4 or 8 bytes.
std::int64_t decode_integer(std::string_view bytes);

}  // namespace vantora
