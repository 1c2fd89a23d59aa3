/*
 * Checks that UUID parsing and formatting agree on byte order and letter case, and that parsing
 * accepts only the 36-character dashed form with a valid version and variant.
 */
#include "infra/adapters/accounts/uuid.h"

#include <gtest/gtest.h>

namespace {

using infra::adapters::accounts::FormatUuid;
using infra::adapters::accounts::ParseUuid;

// Byte 0 comes from the first two digits and no group is byte-swapped. Upper case parses to the
// same bytes, but formatting writes lower case.
TEST(Uuid, ParsesBytesInTextOrderInEitherCase) {
    const auto lower = ParseUuid("123e4567-e89b-42d3-a456-426614174000");
    ASSERT_TRUE(lower);
    EXPECT_EQ((*lower)[0], 0x12);
    EXPECT_EQ((*lower)[1], 0x3E);
    EXPECT_EQ((*lower)[2], 0x45);
    EXPECT_EQ((*lower)[3], 0x67);
    EXPECT_EQ((*lower)[15], 0x00);
    const auto upper = ParseUuid("123E4567-E89B-42D3-A456-426614174000");
    ASSERT_TRUE(upper);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(FormatUuid(*upper), "123e4567-e89b-42d3-a456-426614174000");
}

// The version digit must be 1 to 8 and the variant digit 8 to b. The misplaced dash and the brace
// keep the length at 36, so a length check alone would miss them.
TEST(Uuid, RefusesEveryNonCanonicalText) {
    const char* refused[] = {
        "123e4567-e89b-02d3-a456-426614174000",   // version 0
        "123e4567-e89b-92d3-a456-426614174000",   // version 9
        "123e4567-e89b-42d3-c456-426614174000",   // variant 11
        "123e4567-e89b-42d3-7456-426614174000",   // variant 0
        "123e4567e-89b-42d3-a456-426614174000",   // dash moved by one
        "123e4567-e89b-42d3-a456-42661417400",    // 35 characters
        "123e4567-e89b-42d3-a456-4266141740000",  // 37 characters
        "123e4567-e89b-42d3-a456-42661417400g",   // not a digit
        "{23e4567-e89b-42d3-a456-426614174000",
        "",
    };
    for (const char* text : refused) EXPECT_FALSE(ParseUuid(text)) << text;
    // The lowest and highest texts that satisfy both digit rules.
    EXPECT_TRUE(ParseUuid("00000000-0000-1000-8000-000000000000"));
    EXPECT_TRUE(ParseUuid("ffffffff-ffff-8fff-bfff-ffffffffffff"));
}

// Formatting does not check version or variant, so it can produce a text that ParseUuid refuses.
TEST(Uuid, FormatsZeroBytes) {
    EXPECT_EQ(FormatUuid({}), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
