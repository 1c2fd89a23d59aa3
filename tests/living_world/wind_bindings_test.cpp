/*
 * Checks which rule applies to a decor, whether that decor sways, and where the resulting binding
 * sits in world units. Rules are parsed straight from text, then WindRule picks one by name,
 * HasDecorWind decides on motion, and DecorWindBinding turns sprite fractions, flips and rotation
 * into anchor, axis, reach and amplitude. Plants described by a botanical accent have their own
 * binding function with different limits, tested at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "application/map_visual.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"

namespace {

using infra::render_internal::AssetWindRegion;
using infra::render_internal::AssetWindRule;
using infra::render_internal::DecorWindBinding;
using infra::render_internal::HasDecorWind;
using infra::render_internal::LivingWorldRules;
using infra::render_internal::ParseLivingRules;
using infra::render_internal::WindRule;

// The position is the centre of the sprite, which the expected anchors below rely on.
application::MapDecor BindingDecor(std::string asset, core::Vec2 position, core::Vec2 size, float sway = 0.0f) {
    application::MapDecor decor;
    decor.surface.asset = std::move(asset);
    decor.position = position;
    decor.size = size;
    decor.sway = sway;
    return decor;
}

// A rejected text is reported but does not stop the test, which would then go on with the default
// rules.
LivingWorldRules BindingRules(const std::string& text) {
    const auto reading = ParseLivingRules(text);
    EXPECT_EQ(reading.failure, "");
    return reading.rules;
}

// The tolerance absorbs the rounding of sine and cosine in rotated cases.
void ExpectNear(core::Vec2 got, core::Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
}

TEST(WindBindings, TheFirstRuleWithTheExactNameIsTheDecorsRule) {
    // The longer name comes first on purpose: a prefix match would return fern-a for fern.
    const LivingWorldRules rules = BindingRules(R"({"schema": 1, "assetWind": [
        {"asset": "fern-a", "amplitudeWorld": 1}, {"asset": "fern", "amplitudeWorld": 2}]})");
    const AssetWindRule* rule = WindRule(rules, BindingDecor("fern", {}, {10, 10}));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->asset, "fern");
    EXPECT_EQ(WindRule(rules, BindingDecor("fern-", {}, {10, 10})), nullptr);
    EXPECT_EQ(WindRule(rules, BindingDecor("Fern", {}, {10, 10})), nullptr);
}

// A rule, where there is one, overrides the decor's own sway: still, quiet and flat stay at rest
// despite a sway of 3, and plain moves with a sway of 0. Only unknown falls back to the decor's
// value. One moving region is enough, as woken shows.
TEST(WindBindings, WhetherADecorSways) {
    const LivingWorldRules rules = BindingRules(R"({"schema": 1, "assetWind": [
        {"asset": "still", "enabled": false, "regions": [{"amplitudeWorld": 3}]},
        {"asset": "quiet", "regions": [{"regionSize": [0.5, 1], "enabled": false},
                                       {"regionOrigin": [0.5, 0], "regionSize": [0.5, 1], "amplitudeWorld": 0}]},
        {"asset": "woken", "regions": [{"regionSize": [0.5, 1], "amplitudeWorld": 2},
                                       {"regionOrigin": [0.5, 0], "regionSize": [0.5, 1], "amplitudeWorld": 0}]},
        {"asset": "flat", "amplitudeWorld": 0},
        {"asset": "plain"}]})");
    // Switching the wind off outranks every rule and every sway.
    LivingWorldRules calm = rules;
    calm.wind.enabled = false;
    const struct {
        const char* asset;
        float sway;
        bool sways;
    } cases[] = {
        {"unknown", 3.0f, true}, {"unknown", 0.0f, false}, {"still", 3.0f, false}, {"quiet", 3.0f, false},
        {"woken", 0.0f, true},   {"flat", 3.0f, false},    {"plain", 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        const application::MapDecor decor = BindingDecor(c.asset, {}, {40, 80}, c.sway);
        EXPECT_EQ(HasDecorWind(rules, decor), c.sways);
        EXPECT_FALSE(HasDecorWind(calm, decor));
    }
}

// The top edge is at 20 - 200 / 2 = -80 and the axis points down, since y grows downward.
TEST(WindBindings, AWholeDecorHangsFromTheTopOfItsSprite) {
    application::MapDecor decor = BindingDecor("x", {10, 20}, {100, 200}, 1.0f);
    application::WindBinding b = DecorWindBinding(decor, nullptr);
    ExpectNear(b.anchor, {10, -80});
    ExpectNear(b.axis, {0, 1});
    EXPECT_FLOAT_EQ(b.reach, 200.0f);
    EXPECT_FLOAT_EQ(b.stiffness, 0.18f);
    // Sway is an angle in degrees, and the amplitude is the arc it covers at full reach: 200 *
    // 0.01745 = 3.49. At 3 degrees the arc would be 10.47, so the cap applies.
    EXPECT_FLOAT_EQ(b.amplitude, 200.0f * 1.0f * 0.017453292f);
    decor.sway = 3.0f;
    EXPECT_FLOAT_EQ(DecorWindBinding(decor, nullptr).amplitude, 6.0f);  // the arc is capped at 6 units

    decor.flipY = true;
    b = DecorWindBinding(decor, nullptr);
    ExpectNear(b.anchor, {10, 120});
    ExpectNear(b.axis, {0, -1});

    decor.flipY = false;
    decor.rotation = 90.0f;
    b = DecorWindBinding(decor, nullptr);
    // A quarter turn takes the offset (0, -100) to (100, 0) and the downward axis to (-1, 0), so
    // anchor and axis must turn together.
    ExpectNear(b.anchor, {110, 20});
    ExpectNear(b.axis, {-1, 0});
}

TEST(WindBindings, ATinyDecorStillReachesFourUnits) {
    const application::MapDecor decor = BindingDecor("x", {0, 0}, {2, 2}, 90.0f);
    const application::WindBinding b = DecorWindBinding(decor, nullptr);
    EXPECT_FLOAT_EQ(b.reach, 4.0f);
    // The second cap on the arc, 0.26 of the reach: 0.26 * 4 = 1.04. It keeps a sway of 90 degrees
    // from throwing a tiny sprite far out of place.
    EXPECT_LE(b.amplitude, 1.04f);
    EXPECT_GT(b.amplitude, 0.0f);
}

TEST(WindBindings, ARegionReachesAsFarAsItsShareOfTheSprite) {
    AssetWindRegion region;
    region.anchor = {0.25f, 1.0f};
    region.axis = {0.0f, -1.0f};
    region.regionSize = {0.5f, 0.25f};
    region.amplitude = 12.0f;
    region.stiffness = 0.3f;
    application::MapDecor decor = BindingDecor("x", {0, 0}, {100, 200});
    application::WindBinding b = DecorWindBinding(decor, &region);
    // Anchor fractions count from the sprite's top-left corner: (0.25 - 0.5) * 100 = -25 and (1 -
    // 0.5) * 200 = 100.
    ExpectNear(b.anchor, {-25, 100});
    ExpectNear(b.axis, {0, -1});
    EXPECT_FLOAT_EQ(b.reach, 50.0f);
    // Below the cap of 0.26 * 50 = 13, so the region's own amplitude is kept.
    EXPECT_FLOAT_EQ(b.amplitude, 12.0f);
    EXPECT_FLOAT_EQ(b.stiffness, 0.3f);

    decor.flipX = true;
    ExpectNear(DecorWindBinding(decor, &region).anchor, {25, 100});
    region.amplitude = 20.0f;  // past 0.26 of the reach
    // The reach becomes 0.1 * 200 = 20. That is the 20 in the next check, not the amplitude, which
    // happens to be the same number.
    region.regionSize = {0.5f, 0.1f};
    EXPECT_FLOAT_EQ(DecorWindBinding(decor, &region).amplitude, 0.26f * 20.0f);
}

}  // namespace

namespace {

using infra::render_internal::BotanicalAccent;
using infra::render_internal::BotanicalWindBinding;

// Width follows height and the position is fixed, so only kind, height, burial and angle differ
// between cases.
BotanicalAccent Accent(uint32_t kind, float height, float burial, float angle = 0.0f) {
    BotanicalAccent a;
    a.position = {40.0f, -12.0f};
    a.width = height;
    a.height = height;
    a.kind = kind;
    a.angle = angle;
    a.rootBurial = burial;
    return a;
}

// A small accent still reaches 8 units and sways a quarter of its height;
// its burial stiffens it between 0.18 and 0.55; standing kinds grow up,
// hanging ones down, both turned by the accent's angle.
TEST(WindBindings, ABotanicalAccentIsBoundAtItsRoot) {
    LivingWorldRules rules;
    const auto small = BotanicalWindBinding(rules, Accent(2, 5.0f, 0.5f));
    ExpectNear(small.anchor, {40.0f, -12.0f});
    EXPECT_FLOAT_EQ(small.reach, 8.0f);
    EXPECT_LE(small.amplitude, 1.3f + 1e-6f);
    EXPECT_NEAR(small.amplitude, 1.3f, 1e-5f);
    // Stiffness is burial over reach, then clamped: 0.5 / 8 = 0.0625 rises to 0.18, and 10 / 8 =
    // 1.25 drops to 0.55.
    EXPECT_FLOAT_EQ(small.stiffness, 0.18f);
    EXPECT_FLOAT_EQ(BotanicalWindBinding(rules, Accent(2, 5.0f, 10.0f)).stiffness, 0.55f);
    const auto tall = BotanicalWindBinding(rules, Accent(0, 40.0f, 8.2f));
    // Reach is 0.82 of the height, 0.82 * 40 = 32.8, and 8.2 / 32.8 = 0.25 lies inside the
    // stiffness limits.
    EXPECT_FLOAT_EQ(tall.reach, 32.8f);
    EXPECT_FLOAT_EQ(tall.amplitude, rules.botanicalAmplitudeWorld);  // 10.4 capped at 8
    EXPECT_NEAR(tall.stiffness, 0.25f, 1e-6f);
    // With the cap raised out of the way, the plain share of the height shows: 0.26 * 40 = 10.4.
    rules.botanicalAmplitudeWorld = 20.0f;
    EXPECT_NEAR(BotanicalWindBinding(rules, Accent(0, 40.0f, 0.0f)).amplitude, 10.4f, 1e-5f);

    // Kinds 6 and 7 hang, while 0 and 5 stand. At 90 degrees up turns to the right and down to the
    // left.
    const struct {
        uint32_t kind;
        float angle;
        core::Vec2 axis;
    } cases[] = {{5, 0.0f, {0.0f, -1.0f}}, {6, 0.0f, {0.0f, 1.0f}}, {7, 0.0f, {0.0f, 1.0f}},
                 {0, 90.0f, {1.0f, 0.0f}}, {6, 90.0f, {-1.0f, 0.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.angle);
        ExpectNear(BotanicalWindBinding(rules, Accent(c.kind, 20.0f, 0.0f, c.angle)).axis, c.axis);
    }
}

}  // namespace
