/*
 * Checks how raw binary column bytes are turned into integers and lists of names, and that
 * malformed bytes raise ResultFormatError. The inputs are built by hand: be32 writes big-endian
 * words and array_bytes joins them into an array value, which the failure cases then cut short,
 * extend or give contradicting counts.
 */
#include "queries/result_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantora {
namespace {

std::string be32(std::int32_t value) {
  // Converting to unsigned first makes the shifts well defined for negative values. For example,
  // -1 becomes ff ff ff ff and 19 becomes 00 00 00 13.
  const auto u = static_cast<std::uint32_t>(value);
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
          static_cast<char>(u)};
}

constexpr std::int32_t kNullElement = -1;
constexpr std::int32_t kNameOid = 19;

// The binary array form: dimension count, has-null flag, element oid, then a (size, lower
// bound) pair per dimension, then every element as length + bytes (length -1 for NULL).
std::string array_bytes(const std::vector<std::int32_t>& sizes,
                        const std::vector<std::optional<std::string>>& elements) {
  // Sizes and elements are not checked against each other, which lets the malformed cases declare
  // more than they supply. The has-null flag stays 0 even with a NULL element, so only the length
  // of -1 marks it.
  std::string out = be32(static_cast<std::int32_t>(sizes.size())) + be32(0) + be32(kNameOid);
  for (auto size : sizes) out += be32(size) + be32(1);
  for (const auto& element : elements) {
    out +=
        element ? be32(static_cast<std::int32_t>(element->size())) + *element : be32(kNullElement);
  }
  return out;
}

TEST(DecodeInteger, WidthsAndSigns) {
  struct Case {
    std::string bytes;
    std::int64_t value;
  };
  // The explicit lengths are needed because a plain C string would end at the first zero byte. The
  // sign comes from the width: ff fe is 65534 in two bytes, read as 65534 - 65536 = -2.
  const Case cases[] = {
      {std::string("\x00\x07", 2), 7},
      {std::string("\xff\xfe", 2), -2},
      {std::string("\x00\x00\x00\x64", 4), 100},
      {std::string("\x80\x00\x00\x00", 4), INT32_MIN},
      {std::string("\x00\x00\x00\x00\x00\x00\x00\xfa", 8), 250},
      {std::string("\x7f\xff\xff\xff\xff\xff\xff\xff", 8), INT64_MAX},
      {std::string("\x80\x00\x00\x00\x00\x00\x00\x00", 8), INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_integer(c.bytes), c.value) << c.value;
}

TEST(DecodeInteger, RefusesOtherWidths) {
  for (const std::string& bytes : {std::string(), std::string(1, '\x01'), std::string(3, '\x01')}) {
    EXPECT_THROW(decode_integer(bytes), ResultFormatError) << bytes.size();
  }
}

TEST(DecodeTextArray, Shapes) {
  using Elements = std::vector<std::string>;
  struct Case {
    const char* label;
    std::string bytes;
    Elements expected;
  };
  const Case cases[] = {
      {"empty (no dimensions)", array_bytes({}, {}), Elements{}},
      {"one dimension, key order kept", array_bytes({2}, {"b", "a"}), Elements{"b", "a"}},
      {"empty and multi-byte elements", array_bytes({2}, {"", "größe"}), Elements{"", "größe"}},
      {"NULL element left out", array_bytes({1}, {std::nullopt}), Elements{}},
      {"NULL among names", array_bytes({3}, {"a", std::nullopt, "c"}), Elements{"a", "c"}},
      {"two dimensions flattened", array_bytes({2, 2}, {"a", "b", "c", "d"}),
       Elements{"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text_array(c.bytes), c.expected) << c.label;
}

TEST(DecodeTextArray, RefusesMalformedBytes) {
  const std::string complete = array_bytes({2}, {"ab", "cd"});
  struct Case {
    const char* label;
    std::string bytes;
  };
  // The complete value has 32 bytes: 12 of header, 8 for the dimension and 6 per element. Cutting
  // at 10 ends inside the oid, and dropping the last byte leaves one of the two bytes of "cd". The
  // two sizes of 0x7fffffff multiply to 1 in wrapping 32-bit arithmetic, which would match the
  // single element supplied.
  const Case cases[] = {
      {"header cut short", complete.substr(0, 10)},
      {"element cut short", complete.substr(0, complete.size() - 1)},
      {"fewer elements than declared", array_bytes({3}, {"a"})},
      {"negative dimension count", be32(-1) + be32(0) + be32(kNameOid)},
      {"negative dimension size", array_bytes({-2}, {})},
      {"count far beyond the bytes", array_bytes({0x7fffffff, 0x7fffffff}, {"a"})},
      {"negative element length", array_bytes({1}, {}) + be32(-5)},
  };
  for (const auto& c : cases)
    EXPECT_THROW(decode_text_array(c.bytes), ResultFormatError) << c.label;
}

}  // namespace
}  // namespace vantora
