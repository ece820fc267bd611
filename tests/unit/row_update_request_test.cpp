#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "queries/row_update.h"

namespace vantora {
namespace {

using nlohmann::json;

TEST(UpdateRequestRefusal, ChecksRunInOrder) {
  const std::string no_expected =
      "The values the row held when it was loaded (expected) are needed to save it; nothing was saved";
  struct Case {
    json updates;
    json keys;
    std::optional<json> expected;
    std::string error;
  };
  const Case cases[] = {
      {"text", json::object(), std::nullopt, "Updates must be an object"},
      {json::array({1}), "text", std::nullopt, "Updates must be an object"},
      {nullptr, {{"id", 1}}, std::nullopt, "Updates must be an object"},
      {json::object(), "text", std::nullopt, "No updates provided"},
      {{{"a", 1}}, json::array(), std::nullopt, "Primary key values must be an object"},
      {{{"a", 1}}, 5, std::nullopt, "Primary key values must be an object"},
      {{{"a", 1}}, json::object(), std::nullopt, "No primary key values provided"},
      {{{"a", 1}}, {{"id", 1}}, std::nullopt, no_expected},
      {{{"a", 1}}, {{"id", 1}}, json::array(), "Expected values must be an object"},
      {{{"a", 1}, {"b", 2}}, {{"id", 1}}, json{{"a", 0}},
       "The value column \"b\" held when it was loaded is needed to save it; nothing was saved"},
      {{{"a", 1}}, {{"id", 1}}, json{{"a", nullptr}}, ""},
  };
  for (const auto& c : cases) {
    const UpdateRowRequest request{"public", "users", c.keys, c.updates, c.expected};
    EXPECT_EQ(update_request_refusal(request), c.error) << c.updates << " / " << c.keys;
  }
}

}  // namespace
}  // namespace vantora
