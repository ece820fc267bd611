/*
 * Decodes cells of a libpq result that arrived in PostgreSQL's binary format. Apart from text(),
 * the typed readers test for NULL first, then take a view of the cell through bytes() and copy it
 * or hand it to a decoder. An integer, boolean or array header of unexpected form throws
 * ResultFormatError. The views point into the result's own memory, so the result must outlive the
 * reader.
 */
#include "queries/result_reader.h"

namespace vantora {

// The cast to the signed type of the same width comes before the widening, so the sign survives:
// FF FE is 65534 unsigned, then -2.
std::int64_t decode_integer(std::string_view bytes) {
  DecodingCursor cursor(bytes);
  switch (bytes.size()) {
    case 2:
      return static_cast<std::int16_t>(cursor.unsigned_field(2));
    case 4:
      return static_cast<std::int32_t>(cursor.unsigned_field(4));
    case 8:
      return static_cast<std::int64_t>(cursor.unsigned_field(8));
    default:
      throw ResultFormatError("integer of unexpected width");
  }
}

std::vector<std::string> decode_text_array(std::string_view bytes) {
  DecodingCursor cursor(bytes);
  const std::int32_t dimensions = cursor.int32();
  cursor.int32();  // has-null flag
  cursor.int32();  // element type oid
  if (dimensions < 0) throw ResultFormatError("array with negative dimension count");

  // An empty array has zero dimensions and no elements; starting from 1 there would read an
  // element that does not exist. A 2 by 3 array gives 1 * 2 * 3 = 6.
  std::uint64_t element_count = dimensions == 0 ? 0 : 1;
  for (std::int32_t d = 0; d < dimensions; ++d) {
    const std::int32_t size = cursor.int32();
    cursor.int32();  // lower bound
    if (size < 0) throw ResultFormatError("array with negative dimension size");
    element_count *= static_cast<std::uint64_t>(size);
    // Every element takes at least its 4-byte length, which bounds the count by the input.
    if (element_count > bytes.size()) throw ResultFormatError("array larger than its bytes");
  }

  std::vector<std::string> elements;
  elements.reserve(element_count);
  for (std::uint64_t i = 0; i < element_count; ++i) {
    const std::int32_t length = cursor.int32();
    // A NULL has no bytes after its length, so there is nothing to skip. Later elements move up:
    // {a,NULL,b} gives a, b.
    if (length == -1) continue;
    if (length < 0) throw ResultFormatError("array element of negative length");
    elements.emplace_back(cursor.take(static_cast<std::size_t>(length)));
  }
  return elements;
}

std::string_view ResultReader::bytes(int row, int column) const {
  return {PQgetvalue(result_, row, column),
          static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

std::string ResultReader::text(int row, int column) const {
  return std::string(bytes(row, column));
}

std::optional<std::string> ResultReader::optional_text(int row, int column) const {
  if (is_null(row, column)) return std::nullopt;
  return text(row, column);
}

std::int64_t ResultReader::integer(int row, int column) const {
  // libpq gives a NULL cell zero length, which decode_integer would refuse as a bad width.
  if (is_null(row, column)) return 0;
  return decode_integer(bytes(row, column));
}

bool ResultReader::boolean(int row, int column) const {
  if (is_null(row, column)) return false;
  auto value = bytes(row, column);
  if (value.size() != 1) throw ResultFormatError("boolean of unexpected width");
  return value[0] != 0;
}

std::vector<std::string> ResultReader::text_array(int row, int column) const {
  if (is_null(row, column)) return {};
  return decode_text_array(bytes(row, column));
}

}  // namespace vantora
