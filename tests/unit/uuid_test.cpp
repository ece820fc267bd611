/*
 * Checks that generated ids are distinct and pass the validator, and that the validator accepts
 * only lower-case, hyphenated version 4 UUIDs.
 */
#include "runtime/uuid.h"

#include <set>

#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(Uuid, NewIdsAreDistinctLowerCaseVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto id = new_uuid_v4();
    EXPECT_TRUE(is_uuid_v4(id)) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so any repeated id would make it smaller than 1000.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, AcceptsOnlyTheCanonicalVersion4Form) {
  // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the variant.
  // The first two cases cover 9 and b.
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"0a14ddef-79ee-4b59-9489-c5085cb5f49f", true},
      {"11111111-1111-4111-b111-111111111111", true},
      {"0A14DDEF-79EE-4B59-9489-C5085CB5F49F", false},   // upper case
      {"0a14ddef-79ee-1b59-9489-c5085cb5f49f", false},   // version 1
      {"0a14ddef-79ee-4b59-c489-c5085cb5f49f", false},   // variant digit c
      {"0a14ddef79ee-4b59-9489-c5085cb5f49f0", false},   // hyphen misplaced
      {"0a14ddef-79ee-4b59-9489-c5085cb5f49", false},    // too short
      {"0a14ddef-79ee-4b59-9489-c5085cb5f49f0", false},  // too long
      {"0a14ddeg-79ee-4b59-9489-c5085cb5f49f", false},   // not hex
      {"", false},
      {"'; DROP TABLE x; --", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_uuid_v4(c.text), c.accepted) << c.text;
}

}  // namespace
}  // namespace vantora
