// Fuzz target: identifier quoting. A quoted name must read back, by PostgreSQL's rules for
// quoted identifiers, as exactly the name given; a refused name must be refused for the first
// rule it breaks, and a qualified name must be refused for its schema before its table.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "queries/identifier.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name, const std::string& got) {
  std::fprintf(stderr, "identifier_fuzz: %s (name of %zu bytes, got [%s])\n", what, name.size(), got.c_str());
  std::abort();
}

// The name a quoted identifier stands for, or nothing when the text is not one quoted
// identifier (an unpaired inner quote ends it early).
std::optional<std::string> read_quoted(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string name;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '"') {
      if (i + 2 >= quoted.size() || quoted[i + 1] != '"') return std::nullopt;
      ++i;
    }
    name.push_back(quoted[i]);
  }
  return name;
}

std::optional<std::string> expected_refusal(std::string_view name) {
  if (name.empty()) return "Identifier cannot be empty";
  if (name.find('\0') != std::string_view::npos) return "Identifier contains null byte";
  if (name.size() > vantora::kMaxIdentifierBytes) return "Identifier exceeds maximum length of 63 characters";
  return std::nullopt;
}

void check_single(std::string_view name) {
  const auto quoted = vantora::quote_identifier(name);
  const auto refusal = expected_refusal(name);
  if (refusal) {
    if (quoted.ok()) fail("a name that must be refused was quoted", name, quoted.value());
    if (quoted.error() != *refusal) fail("refused with the wrong text", name, quoted.error());
    return;
  }
  if (!quoted.ok()) fail("a valid name was refused", name, quoted.error());
  if (read_quoted(quoted.value()) != std::string(name)) fail("the quoted name reads back differently", name, quoted.value());
  if (quoted.value() != vantora::quote_unchecked(name)) fail("checked and unchecked quoting differ", name, quoted.value());
}

void check_qualified(std::string_view schema, std::string_view table) {
  const auto qualified = vantora::quote_qualified_identifier(schema, table);
  const auto refusal = expected_refusal(schema) ? expected_refusal(schema) : expected_refusal(table);
  if (refusal) {
    if (qualified.ok()) fail("a qualified name that must be refused was quoted", schema, qualified.value());
    if (qualified.error() != *refusal) fail("qualified name refused with the wrong text", schema, qualified.error());
    return;
  }
  if (!qualified.ok()) fail("a valid qualified name was refused", schema, qualified.error());
  const std::string expected = vantora::quote_unchecked(schema) + "." + vantora::quote_unchecked(table);
  if (qualified.value() != expected) fail("the qualified name is not schema, full stop, table", schema, qualified.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  check_single(whole);
  std::string unquoted = vantora::quote_unchecked(whole);
  if (read_quoted(unquoted) != std::string(whole)) fail("unchecked quoting does not read back", whole, unquoted);

  FuzzedDataProvider input(data, size);
  const std::string schema = input.ConsumeRandomLengthString(80);
  const std::string table = input.ConsumeRemainingBytesAsString();
  check_qualified(schema, table);
  return 0;
}
