// The statement splitter against the table of cases the page's splitter is checked against too,
// plus what only the core's incremental use needs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "executor/statement_split.h"

namespace vantora {
namespace {

nlohmann::json shared_cases() {
  std::ifstream file(std::string(VANTORA_TEST_DATA_DIR) + "/statement_split_cases.json");
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str()).at("cases");
}

std::vector<std::string> statements_of(std::string_view text, bool standard_strings) {
  std::vector<std::string> statements;
  for (const auto& span : split_statements(text, standard_strings)) {
    statements.emplace_back(text.substr(span.begin, span.end - span.begin));
  }
  return statements;
}

TEST(StatementSplit, SharedTableOfCases) {
  const auto cases = shared_cases();
  ASSERT_GT(cases.size(), 10u);
  for (const auto& c : cases) {
    const auto text = c.at("text").get<std::string>();
    const bool standard_strings = c.value("standardStrings", true);
    EXPECT_EQ(statements_of(text, standard_strings), c.at("statements").get<std::vector<std::string>>())
        << c.at("name").get<std::string>();
  }
}

TEST(StatementSplit, EachStepStartsAfterTheSemicolon) {
  const std::string text = "SELECT 1;SELECT ';'  ;  -- end";
  auto first = next_statement(text, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->next, 9u);
  auto second = next_statement(text, first->next);
  ASSERT_TRUE(second);
  EXPECT_EQ(text.substr(second->span.begin, second->span.end - second->span.begin), "SELECT ';'");
  EXPECT_FALSE(next_statement(text, second->next));
}

}  // namespace
}  // namespace vantora
