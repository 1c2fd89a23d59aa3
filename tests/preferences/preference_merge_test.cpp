/*
 * Checks how a PC's preferences are combined with the account's, key by key. MergePreferences
 * needs the last agreed map as its base and lets a local change win, while MeetPreferences has
 * only the defaults to go by and lets the account win unless its value is a default. Both report
 * separately whether the PC or the account has something to take over.
 */
#include <gtest/gtest.h>

#include "application/client/settings/preferences.h"

namespace {

using application::client::MeetPreferences;
using application::client::MergePreferences;
using application::client::PreferenceMap;

struct MergeCase {
    const char* name;
    PreferenceMap base, local, remote, merged;
    bool changesLocal, changesRemote;
};

TEST(PreferenceMerge, ThreeWayMerge) {
    // With base 1, local 3 and remote 2 the local 3 stays; without a base the same pair gives 2. A
    // key that only the account has joins the result without setting changesLocal.
    const MergeCase cases[] = {
        {"remote changed", {{"a", 1.0}}, {{"a", 1.0}}, {{"a", 2.0}}, {{"a", 2.0}}, true, false},
        {"local changed", {{"a", 1.0}}, {{"a", 3.0}}, {{"a", 2.0}}, {{"a", 3.0}}, false, true},
        {"no base: remote wins", {}, {{"a", 3.0}}, {{"a", 2.0}}, {{"a", 2.0}}, true, false},
        {"local only", {}, {{"b", true}}, {}, {{"b", true}}, false, true},
        {"remote only", {}, {}, {{"c", 1.0}}, {{"c", 1.0}}, false, false},
        {"dropped on both sides", {{"d", 1.0}}, {}, {}, {}, false, false},
        {"bool and number differ", {{"a", 1.0}}, {{"a", true}}, {{"a", 1.0}}, {{"a", true}}, false, true},
        {"equal sides", {{"a", 9.0}}, {{"a", 2.0}}, {{"a", 2.0}}, {{"a", 2.0}}, false, false},
    };
    for (const MergeCase& c : cases) {
        const auto result = MergePreferences(c.base, c.local, c.remote);
        EXPECT_EQ(result.settings, c.merged) << c.name;
        EXPECT_EQ(result.changesLocal, c.changesLocal) << c.name;
        EXPECT_EQ(result.changesRemote, c.changesRemote) << c.name;
    }
}

TEST(PreferenceMerge, MeetingKeepsThePcValueOverAnAccountDefault) {
    const PreferenceMap defaults{{"a", 1.0}};
    const auto keep = MeetPreferences(defaults, {{"a", 3.0}}, {{"a", 1.0}});
    EXPECT_EQ(keep.settings, (PreferenceMap{{"a", 3.0}}));
    EXPECT_FALSE(keep.changesLocal);
    EXPECT_TRUE(keep.changesRemote);

    // Both sides differ from the default 1, so the account's 2 wins. MergePreferences with 1 as
    // base would have kept the 3.
    const auto take = MeetPreferences(defaults, {{"a", 3.0}}, {{"a", 2.0}});
    EXPECT_EQ(take.settings, (PreferenceMap{{"a", 2.0}}));
    EXPECT_TRUE(take.changesLocal);
    EXPECT_FALSE(take.changesRemote);
}

TEST(PreferenceMerge, ValuesOfDifferentTypesNeverCompareEqual) {
    // The value is a variant, whose comparison looks at the held type first. Converting to a
    // common type would hide a change from 1.0 to true.
    EXPECT_NE(PreferenceMap::mapped_type(true), PreferenceMap::mapped_type(1.0));
    EXPECT_NE(PreferenceMap::mapped_type(std::string("1")), PreferenceMap::mapped_type(1.0));
}

}  // namespace
