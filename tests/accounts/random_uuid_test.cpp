/*
 * Draws 64 random ids and checks that each parses, carries the version digit 4, has no upper-case
 * hex digit and never repeats.
 */
#include "infra/adapters/accounts/random_uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "infra/adapters/accounts/uuid.h"

namespace {

TEST(RandomUuid, IsCanonicalVersion4LowerCaseAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = infra::adapters::accounts::RandomUuid();
    ASSERT_TRUE(infra::adapters::accounts::ParseUuid(id)) << id;
    // Index 14 opens the third group: 8 digits, a dash, 4 digits, a dash.
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
