/*
 * Checks the pure rules for cosmetics and expressions, with no server, clock or network behind
 * them. Most tests are tables: each row holds an input and the result expected from one free
 * function, and a loop runs the rows. A loadout meets three separate rules here: the range check
 * answers yes or no, while the version cut and the ownership filter return a copy with single
 * fields reset. A reset aura is -1 and a reset appearance is 0. The expression tests at the end
 * cover emote numbers, request kinds and the time left on an effect.
 */
#include "application/server/cosmetic_rules.h"

#include <gtest/gtest.h>

#include "application/server/expression_rules.h"

namespace {

using application::CosmeticLoadout;
using application::server::CutLoadoutToVersion;
using application::server::KeepOwnedItems;

// The four skins get different values, so a rule that mixed up or cleared one would show in the
// skin checks below. 15 is also the highest skin the range test accepts.
CosmeticLoadout Wearing(int32_t aura, uint8_t robot, uint8_t launcher) {
    CosmeticLoadout loadout;
    loadout.characterSkin = 3;
    loadout.launcherSkin = 15;
    loadout.grenadeSkin = 7;
    loadout.hookSkin = 1;
    loadout.aura = aura;
    loadout.robotAppearance = robot;
    loadout.launcherAppearance = launcher;
    return loadout;
}

TEST(CosmeticRules, RangesOfARequest) {
    struct Case {
        CosmeticLoadout loadout;
        bool ok;
    };
    CosmeticLoadout badSkin = Wearing(-1, 0, 0);
    // One above the 15 that `launcherSkin` carries in the accepted rows, so only this field can
    // cause the refusal.
    badSkin.hookSkin = 16;
    // Accepted are auras from -1 to 0xFFFFFF, robots up to 10 and launchers 0 and 1. Each refused
    // row breaks one bound by a single step, so a failure points at one limit.
    const Case cases[] = {
        {Wearing(-1, 0, 0), true},      {Wearing(0, 10, 1), true},   {Wearing(0xFFFFFF, 2, 0), true},
        {Wearing(-2, 0, 0), false},     {Wearing(0x1000000, 0, 0), false}, {Wearing(-1, 11, 0), false},
        {Wearing(-1, 0, 2), false},     {badSkin, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(application::server::IsLoadoutInRange(c.loadout), c.ok)
            << c.loadout.aura << " " << int{c.loadout.robotAppearance} << " " << int{c.loadout.launcherAppearance};
    }
}

TEST(CosmeticRules, EachVersionCarriesOnlyItsFields) {
    struct Case {
        CosmeticLoadout in;
        uint8_t version;
        int32_t aura;
        uint8_t robot;
        uint8_t launcher;
    };
    // The aura arrives with version 3, the launcher with version 4 and the robot with version 5.
    // Cutting {0x123456, 5, 1} to version 4 therefore keeps the aura and launcher 1 but resets the
    // robot to 0.
    const Case cases[] = {
        {Wearing(0x123456, 5, 1), 2, -1, 0, 0},
        {Wearing(0x123456, 5, 1), 3, 0x123456, 0, 0},
        {Wearing(0x123456, 5, 1), 4, 0x123456, 0, 1},
        {Wearing(0x123456, 5, 1), 5, 0x123456, 5, 1},
        {Wearing(-1, 1, 0), 5, -1, 0, 0},  // appearance 1 does not exist
        {Wearing(-1, 10, 0), 5, -1, 10, 0},
        {Wearing(-1, 10, 0), 4, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const CosmeticLoadout out = CutLoadoutToVersion(c.in, c.version);
        EXPECT_EQ(out.aura, c.aura) << "version " << int{c.version};
        EXPECT_EQ(out.robotAppearance, c.robot) << "version " << int{c.version};
        EXPECT_EQ(out.launcherAppearance, c.launcher) << "version " << int{c.version};
        // The four skins pass through at every version tested, even 2.
        EXPECT_EQ(out.characterSkin, 3);
        EXPECT_EQ(out.launcherSkin, 15);
        EXPECT_EQ(out.grenadeSkin, 7);
        EXPECT_EQ(out.hookSkin, 1);
    }
}

TEST(CosmeticRules, AnAccountWearsOnlyWhatItOwnsByExactKey) {
    struct Case {
        CosmeticLoadout in;
        std::vector<std::string> owned;
        int32_t aura;
        uint8_t robot;
        uint8_t launcher;
    };
    // Each field is judged alone: a missing key resets that field and leaves the others. The aura
    // needs both the key and the colour 0xFFB457, so 0x123456 is dropped even with "solar-aura"
    // owned.
    const Case cases[] = {
        {Wearing(0xFFB457, 2, 1), {"mistral", "forge", "solar-aura"}, 0xFFB457, 2, 1},
        {Wearing(0xFFB457, 2, 1), {}, -1, 0, 0},
        {Wearing(0x123456, 0, 0), {"solar-aura"}, -1, 0, 0},  // only the solar aura can be owned
        {Wearing(0xFFB457, 0, 0), {"Solar-Aura"}, -1, 0, 0},  // keys are case-sensitive
        {Wearing(-1, 10, 0), {"tison"}, -1, 10, 0},
        {Wearing(-1, 10, 0), {"mistral"}, -1, 0, 0},  // another appearance's key
        {Wearing(-1, 9, 0), {"vepre"}, -1, 9, 0},
        {Wearing(-1, 0, 1), {"forg"}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const CosmeticLoadout out = KeepOwnedItems(c.in, c.owned);
        EXPECT_EQ(out.aura, c.aura) << c.owned.size() << " items";
        EXPECT_EQ(out.robotAppearance, c.robot) << c.owned.size() << " items";
        EXPECT_EQ(out.launcherAppearance, c.launcher) << c.owned.size() << " items";
    }
    // Keys begin at appearance 2, hence the index shifted by two: appearance 10 reads `keys[8]`,
    // "tison". Reordering this list would tie owned items to other appearances.
    const char* const keys[] = {"mistral", "astre", "nacre", "silex", "aubier", "calame", "mire", "vepre", "tison"};
    for (uint8_t appearance = 2; appearance <= 10; ++appearance) {
        EXPECT_EQ(application::server::RobotAppearanceItem(appearance), keys[appearance - 2]);
    }
    EXPECT_TRUE(application::server::RobotAppearanceItem(1).empty());
    EXPECT_TRUE(application::server::RobotAppearanceItem(11).empty());
}

TEST(ExpressionRules, EmotesByVersionAndRequests) {
    using application::server::EmoteAllowed;
    // The second argument is the version: 1 allows emotes 1 to 6, 2 allows 1 to 12, and versions 0
    // and 3 allow none of those tried.
    EXPECT_TRUE(EmoteAllowed(1, 1));
    EXPECT_TRUE(EmoteAllowed(6, 1));
    EXPECT_FALSE(EmoteAllowed(7, 1));
    EXPECT_TRUE(EmoteAllowed(7, 2));
    EXPECT_TRUE(EmoteAllowed(12, 2));
    EXPECT_FALSE(EmoteAllowed(13, 2));
    EXPECT_FALSE(EmoteAllowed(0, 2));
    EXPECT_FALSE(EmoteAllowed(1, 0));
    EXPECT_FALSE(EmoteAllowed(1, 3));

    struct Case {
        uint8_t kind;
        uint8_t value;
        bool ok;
    };
    // Kind 1 takes values 1 to 12 and kind 2 takes only 0 or 1; kinds 0 and 3 are refused.
    const Case cases[] = {{1, 1, true}, {1, 12, true}, {1, 0, false}, {1, 13, false}, {2, 0, true},
                          {2, 1, true}, {2, 2, false}, {3, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(application::server::IsValidExpressionRequest({c.kind, c.value}), c.ok)
            << int{c.kind} << "/" << int{c.value};
    }
}

TEST(ExpressionRules, RemainingTimeRoundsUpWithinItsCap) {
    using application::server::RemainingMilliseconds;
    // 1.2 ms left becomes 2, so a running effect is not reported as finished early. For 12.4 the
    // difference lies a hair above 2.4 in floating point; rounding up could give 2401 without the
    // cap. An end at or before now gives 0, not a wrapped unsigned number.
    EXPECT_EQ(RemainingMilliseconds(10.0012, 10.0, 2400), 2u);
    EXPECT_EQ(RemainingMilliseconds(11.5, 10.0, 2400), 1500u);
    EXPECT_EQ(RemainingMilliseconds(12.4, 10.0, 2400), 2400u);
    EXPECT_EQ(RemainingMilliseconds(20.0, 10.0, 2400), 2400u);
    EXPECT_EQ(RemainingMilliseconds(20.0, 10.0, 3000), 3000u);
    EXPECT_EQ(RemainingMilliseconds(10.0, 10.0, 2400), 0u);
    EXPECT_EQ(RemainingMilliseconds(9.0, 10.0, 2400), 0u);
}

}  // namespace
