/*
 * Scatters accents along hand-made moss supports over a slab of stone and checks which ones come
 * out, where they root and how they vary. Small helpers build the supports and the dense rules,
 * Slab supplies the map and its visual, and BuildVegetationAccents turns them into a list. The
 * tests share no state, so they can run in any order. Acceptance depends on position and seed, so
 * tests with single points try many places and then require at least one hit. The last test leaves
 * the scatter aside and works out pivots and bounding boxes by hand.
 */
#include "infra/render/vegetation/botanical_accents.h"

#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/effects/effect_hash.h"
#include "tests/vegetation/vegetation_fixtures.h"

namespace {

using namespace infra::render_internal;
using namespace vegetation_fixtures;

// A capsule shrunk to a point: both ends coincide and the point flag is set. The seed field
// carries the layer, which the accents take over as their own. Alpha 1 keeps the support clear of
// the faintness limit.
MossCapsule PointSupport(float x, float y, uint32_t layer = 2) {
    MossCapsule support;
    support.seed = layer;
    support.a = support.b = {x, y};
    support.point = true;
    support.alpha = 1.0f;
    return support;
}

// Starts from a point support and moves the far end, so the point flag has to be cleared again.
MossCapsule Line(float x0, float x1, float y) {
    MossCapsule support = PointSupport(x0, y);
    support.b = {x1, y};
    support.point = false;
    return support;
}

// Even at density 1 a single candidate can come out empty, so callers must not expect one accent
// per support.
AccentRules Dense() {
    AccentRules rules;
    rules.density = 1.0f;
    return rules;
}

// The stone's surface is at y = 200, so a support at 202 lies just inside it. The map precedes the
// visual because the visual is built from it.
struct Slab {
    core::GameMap map = VectorMap({{0, 200, 4000, 400}});
    application::MapVisual visual = StoneVisual(map);
};

TEST(BotanicalAccents, TheSameInputGivesTheSameAccentsInTheSameOrder) {
    const Slab slab;
    const std::vector<MossCapsule> supports = {Line(0, 3000, 202), Line(100, 2000, 260)};
    const auto first = BuildVegetationAccents(slab.map, slab.visual, supports, 20261101u ^ kAccentSeedSalt, Dense());
    const auto second = BuildVegetationAccents(slab.map, slab.visual, supports, 20261101u ^ kAccentSeedSalt, Dense());
    // Rules out agreement between two nearly empty lists, and makes first[0] below valid to read.
    ASSERT_GT(first.size(), 10u);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].position.x, second[i].position.x);
        EXPECT_EQ(first[i].position.y, second[i].position.y);
        EXPECT_EQ(first[i].kind, second[i].kind);
        EXPECT_EQ(first[i].angle, second[i].angle);
        EXPECT_EQ(first[i].tint, second[i].tint);
    }
    // Accepted accents keep the minimum separation.
    for (size_t i = 0; i < first.size(); ++i) {
        for (size_t j = i + 1; j < first.size(); ++j) {
            const float dx = first[i].position.x - first[j].position.x;
            const float dy = first[i].position.y - first[j].position.y;
            // Compares squared distances, which avoids a root: two accents must be at least 34
            // units apart.
            EXPECT_GE(dx * dx + dy * dy, 34.0f * 34.0f);
        }
    }
    const auto other = BuildVegetationAccents(slab.map, slab.visual, supports, 5, Dense());
    // The sizes are compared first, so other[0] is not read when the other seed gives an empty
    // list.
    EXPECT_FALSE(other.size() == first.size() && other[0].position.x == first[0].position.x);
}

TEST(BotanicalAccents, NoAccentsWhenTheyAreOffOrHaveNoDensity) {
    const Slab slab;
    const std::vector<MossCapsule> supports = {Line(0, 3000, 202)};
    AccentRules off = Dense();
    off.enabled = false;
    EXPECT_TRUE(BuildVegetationAccents(slab.map, slab.visual, supports, 1, off).empty());
    AccentRules none = Dense();
    none.density = 0.0f;
    EXPECT_TRUE(BuildVegetationAccents(slab.map, slab.visual, supports, 1, none).empty());
    // The rules are dense again and the line is the same, so the alpha of 0.74 is what leaves the
    // list empty.
    std::vector<MossCapsule> faint = supports;
    faint[0].alpha = 0.74f;
    EXPECT_TRUE(BuildVegetationAccents(slab.map, slab.visual, faint, 1, Dense()).empty());
}

TEST(BotanicalAccents, ARootNeedsStoneWithinTwoUnits) {
    Slab slab;
    int rootedNearTheSurface = 0;
    for (int i = 0; i < 60; ++i) {
        const float x = 40.0f + 50.0f * static_cast<float>(i);
        // Three units above the stone: neither the point nor its four neighbours are in it.
        EXPECT_TRUE(BuildVegetationAccents(slab.map, slab.visual, {PointSupport(x, 197)}, 1, Dense()).empty()) << x;
        // One unit above the stone: the neighbour two units down, at 201, is inside it and becomes
        // the root. From 197 the same step reaches just 199, still in the air.
        const auto near = BuildVegetationAccents(slab.map, slab.visual, {PointSupport(x, 199)}, 1, Dense());
        if (!near.empty()) {
            ++rootedNearTheSurface;
            EXPECT_EQ(near[0].position.y, 201.0f);
            EXPECT_TRUE(near[0].grounded);
        }
    }
    // A place may still be refused by the scatter, so the loop checks just the hits; without this
    // line it could pass with none.
    EXPECT_GT(rootedNearTheSurface, 0);
    // Stone whose material is off is no ground.
    slab.visual.appearances[0].material.enabled = false;
    EXPECT_TRUE(BuildVegetationAccents(slab.map, slab.visual, {Line(0, 3000, 202)}, 1, Dense()).empty());
}

TEST(BotanicalAccents, ClearingsAroundTheMapsPlantsStayFree) {
    Slab slab;
    const std::vector<MossCapsule> supports = {Line(0, 1000, 202)};
    const auto open = BuildVegetationAccents(slab.map, slab.visual, supports, 1, Dense());
    ASSERT_FALSE(open.empty());
    const BotanicalAccent& target = open[0];
    slab.visual.assets.push_back(VegetationAsset("tall-fern"));
    // Decor is placed by its centre, so this 80 x 80 plant reaches 40 units to each side of the
    // accent it sits on. The check below asks for the inner 20 units to be free.
    slab.visual.decor.push_back(Decor("tall-fern", target.position.x, target.position.y, 80, 80));
    const auto cleared = BuildVegetationAccents(slab.map, slab.visual, supports, 1, Dense());
    for (const BotanicalAccent& accent : cleared) {
        EXPECT_FALSE(std::fabs(accent.position.x - target.position.x) < 20.0f &&
                     std::fabs(accent.position.y - target.position.y) < 20.0f);
    }
}

TEST(BotanicalAccents, OfTwoCloseCandidatesTheEarlierInOrderSurvives) {
    const Slab slab;
    constexpr uint32_t seed = 99;
    // The order key of a candidate at its root, as the scatter defines it.
    const auto key = [](core::Vec2 p) {
        const uint32_t rx = static_cast<uint32_t>(std::lround(2.0f * p.x));
        const uint32_t ry = static_cast<uint32_t>(std::lround(2.0f * p.y));
        const uint32_t g = EffectHash((ry * 0x85EBCA6Bu) ^ (rx * 0x9E3779B9u) ^ seed);
        return EffectHash(g ^ 0x17A831u);
    };
    int pairs = 0;
    for (int i = 0; i < 80 && pairs < 5; ++i) {
        const MossCapsule a = PointSupport(30.0f + 40.0f * static_cast<float>(i), 230);
        const MossCapsule b = PointSupport(a.a.x + 10.0f, 230);
        // Both candidates must be accepted alone first. Otherwise a single survivor could just
        // mean that the other one was never eligible.
        if (BuildVegetationAccents(slab.map, slab.visual, {a}, seed, Dense()).empty() ||
            BuildVegetationAccents(slab.map, slab.visual, {b}, seed, Dense()).empty()) {
            continue;
        }
        ++pairs;
        // The points are 10 units apart, under the separation of 34, so one has to go. Passing b
        // first means that a winner chosen by input order would always be b.
        const auto both = BuildVegetationAccents(slab.map, slab.visual, {b, a}, seed, Dense());
        ASSERT_EQ(both.size(), 1u);
        // The smaller key wins. The supports lie 30 units deep in the stone, so their roots stay
        // in place and the key can be taken from the support itself.
        const core::Vec2 earlier = key(a.a) < key(b.a) ? a.a : b.a;
        EXPECT_EQ(both[0].position.x, earlier.x);
    }
    EXPECT_GT(pairs, 0);
}

TEST(BotanicalAccents, HangingAccentsTrailFromLedgesOverDeepStone) {
    const Slab slab;
    const auto accents = BuildVegetationAccents(slab.map, slab.visual, {Line(0, 4000, 210), Line(0, 4000, 300)}, 3,
                                                Dense());
    int hanging = 0;
    for (const BotanicalAccent& accent : accents) {
        EXPECT_LT(accent.kind, 8u);
        EXPECT_EQ(accent.layer, 2u);
        if (accent.kind > kLastStandingAccentKind) {
            ++hanging;
            EXPECT_LE(std::fabs(accent.angle), 6.0f);
        } else {
            EXPECT_LE(std::fabs(accent.angle), 11.0f);
        }
        const AccentSprite& sprite = AccentPalette()[accent.kind];
        // The scale runs from 0.78 to 1.23 on top of a fixed 0.9: a base height of 100 gives 70.2
        // to 110.7. The small tolerance absorbs float rounding.
        EXPECT_GE(accent.height, 0.78f * 0.9f * sprite.baseHeight - 1e-3f);
        EXPECT_LE(accent.height, 1.23f * 0.9f * sprite.baseHeight + 1e-3f);
        EXPECT_EQ(accent.tint & 0xFFu, 0xFFu);
    }
    EXPECT_GT(hanging, 0);
}

TEST(BotanicalAccents, BoundsFollowThePivotAndTheTurn) {
    BotanicalAccent accent;
    accent.kind = 0;  // pivot at (202 / 416, 265 / 334) of the sprite
    accent.position = {100, 50};
    accent.width = 41.6f;
    accent.height = 33.4f;
    const core::Vec2 pivot = AccentPivot(accent);
    EXPECT_NEAR(pivot.x, 20.2f, 1e-4f);
    EXPECT_NEAR(pivot.y, 26.5f, 1e-4f);
    // The box is the position minus the pivot: 100 - 20.2 = 79.8 and 50 - 26.5 = 23.5.
    const Rectangle upright = AccentBounds(accent);
    EXPECT_NEAR(upright.x, 79.8f, 1e-4f);
    EXPECT_NEAR(upright.y, 23.5f, 1e-4f);
    EXPECT_NEAR(upright.width, 41.6f, 1e-4f);
    accent.flipped = true;
    // Flipping mirrors the pivot across the width: 41.6 - 20.2 = 21.4.
    EXPECT_NEAR(AccentPivot(accent).x, 21.4f, 1e-4f);
    accent.flipped = false;
    accent.angle = 90.0f;
    const Rectangle turned = AccentBounds(accent);
    EXPECT_NEAR(turned.width, 33.4f, 1e-3f);
    EXPECT_NEAR(turned.height, 41.6f, 1e-3f);
    // The sprite reaches 33.4 - 26.5 = 6.9 units below its pivot, and a quarter turn brings that
    // part to the left.
    EXPECT_NEAR(turned.x, 100.0f - 6.9f, 1e-3f);

    application::MapDecor decor = Decor("x", 10, 20, 40, 10);
    decor.rotation = 90.0f;
    // The box keeps its centre at (10, 20) while 40 x 10 becomes 10 x 40, so its corner is (10 -
    // 5, 20 - 20).
    const Rectangle box = Bounds(decor);
    EXPECT_NEAR(box.x, 5.0f, 1e-4f);
    EXPECT_NEAR(box.y, 0.0f, 1e-4f);
    EXPECT_NEAR(box.width, 10.0f, 1e-4f);
    EXPECT_NEAR(box.height, 40.0f, 1e-4f);
}

}  // namespace
