/*
 * Checks, without drawing anything, where the CPU sampler puts a texture point of a swaying decor.
 * SamplingRules parses one JSON rule set and switches its wind on or off, and SamplingDecor builds
 * a decor whose asset name selects the rule. Travel condenses many samples over time into one
 * number, the farthest distance from the rest point that RigFramePoint gives. The tests of single
 * rules then assert that a chosen point stays within 1e-3 of its rest, or that it moves by more
 * than a stated bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "application/map_visual.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_sampling.h"

namespace {

using infra::render_internal::LivingWorldRules;
using infra::render_internal::ParseLivingRules;
using infra::render_internal::RigFramePoint;
using infra::render_internal::SampleWindDecorPoint;
using infra::render_internal::TrianglePoint;

// Strong steady wind and one rule of every kind the sampler tells apart.
const char* const kSamplingRules = R"({"schema": 1, "wind": {"strength": 1, "gust": 0.2},
  "assetWind": [
    {"asset": "willow", "anchor": [0.5, 0], "axis": [0, 1], "amplitudeWorld": 12, "stiffness": 0},
    {"asset": "bush", "anchor": [0.5, 1], "axis": [0, -1],
     "regions": [{"regionOrigin": [0, 0], "regionSize": [0.5, 1], "anchor": [0.25, 1], "axis": [0, -1],
                  "amplitudeWorld": 12, "stiffness": 0},
                 {"regionOrigin": [0.5, 0], "regionSize": [0.5, 1], "enabled": false}]},
    {"asset": "oak", "motion": "canopy", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 12,
     "canopyFullUntilUV": 0.4, "canopyFixedFromUV": 0.7},
    {"asset": "grass", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 12, "stiffness": 0,
     "groundClusters": [{"minX": 0, "maxX": 0.3, "rootUV": [0.15, 1]}, {"minX": 0.6, "maxX": 1, "rootUV": [0.8, 1]}]},
    {"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/vine.png", "atlasSize": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 4, "flutterDegrees": 2,
     "pieces": [{"sourceRect": [0, 0, 32, 32], "origin": [0, 0], "size": [0.5, 0.5], "leaf": true},
                {"sourceRect": [32, 0, 32, 32], "origin": [0.5, 0], "size": [0.5, 0.5], "leaf": false}]}},
    {"asset": "reed", "motion": "source-mesh", "sourceMesh": {"columns": 1, "rows": 1, "sourceChecksum": 1,
     "angleDegrees": 3, "bones": [{"pivot": [0.5, 1]}], "nodes": [[1, 0], [1, 0], [0, 0], [0, 0]], "cells": [1]}}
  ]})";

LivingWorldRules SamplingRules(bool windOn) {
    const auto reading = ParseLivingRules(kSamplingRules);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(reading.failure, "");
    LivingWorldRules rules = reading.rules;
    // Overridden after parsing, so calm and windy tests share the same rules and differ in this
    // switch alone.
    rules.wind.enabled = windOn;
    return rules;
}

// The decor is centred on its position, so unflipped it spans x 240 to 360 and y 120 to 280. With
// the default sway of 0, all motion has to come from the asset's rule.
application::MapDecor SamplingDecor(std::string asset, float sway = 0.0f) {
    application::MapDecor decor;
    decor.surface.asset = std::move(asset);
    decor.position = {300.0f, 200.0f};
    decor.size = {120.0f, 160.0f};
    decor.sway = sway;
    return decor;
}

float SamplingDistance(core::Vec2 a, core::Vec2 b) { return std::sqrt(core::LengthSquared(a - b)); }

// The largest distance a point moves from its rest over a few seconds.
float Travel(const LivingWorldRules& rules, const application::MapDecor& decor, core::Vec2 uv) {
    float most = 0.0f;
    // Sixty samples 0.13 apart cover times 0 to 7.67. Taking the largest distance keeps one sample
    // that happens to pass through the rest point from looking like stillness.
    for (int i = 0; i < 60; ++i) {
        const float t = static_cast<float>(i) * 0.13f;
        most = std::max(most, SamplingDistance(SampleWindDecorPoint(rules, decor, uv, t), RigFramePoint(decor, uv)));
    }
    return most;
}

TEST(WindSampling, TrianglePointSplitsTheQuadOnItsDiagonal) {
    // The corners run a, b, c, d around the quad: the first fraction leads from a towards d, the
    // second from a towards b.
    const core::Vec2 a{0, 0}, b{0, 10}, c{10, 10}, d{10, 0};
    EXPECT_EQ(TrianglePoint(a, b, c, d, 0, 0), a);
    EXPECT_EQ(TrianglePoint(a, b, c, d, 0, 1), b);
    EXPECT_EQ(TrianglePoint(a, b, c, d, 1, 1), c);
    EXPECT_EQ(TrianglePoint(a, b, c, d, 1, 0), d);
    // A bent quad: the two halves follow their own triangles.
    const core::Vec2 bent{14, 14};
    // On the diagonal split the weights are a 0.25, b 0.5 and c 0.25, which gives (3.5, 8.5).
    // Bilinear blending would give x 3.25 instead, so bending c is what tells the two apart; on
    // the square quad they agree.
    const core::Vec2 lower = TrianglePoint(a, b, bent, d, 0.25f, 0.75f);  // in a-b-c
    EXPECT_FLOAT_EQ(lower.x, 0.5f * 0.0f + 0.25f * 14.0f);
    EXPECT_FLOAT_EQ(lower.y, 0.5f * 10.0f + 0.25f * 14.0f);
    // Now d takes the weight 0.5 in place of b, and the point is (8.5, 3.5).
    const core::Vec2 upper = TrianglePoint(a, b, bent, d, 0.75f, 0.25f);  // in a-c-d
    EXPECT_FLOAT_EQ(upper.x, 0.25f * 14.0f + 0.5f * 10.0f);
    EXPECT_FLOAT_EQ(upper.y, 0.25f * 14.0f);
}

TEST(WindSampling, WithoutWindEveryKindRestsWhereItIsDrawnFlat) {
    const LivingWorldRules calm = SamplingRules(false);
    for (const char* asset : {"willow", "bush", "oak", "grass", "vine", "unknown"}) {
        // The decor gets a sway of its own, so the calm rules have to silence that as well as the
        // motion of the asset's rule.
        application::MapDecor decor = SamplingDecor(asset, 3.0f);
        decor.flipX = true;
        for (const core::Vec2 uv : {core::Vec2{0.1f, 0.1f}, core::Vec2{0.5f, 0.5f}, core::Vec2{0.9f, 0.95f}}) {
            SCOPED_TRACE(asset);
            const core::Vec2 got = SampleWindDecorPoint(calm, decor, uv, 2.5f);
            const core::Vec2 want = RigFramePoint(decor, uv);
            EXPECT_NEAR(got.x, want.x, 1e-3f);
            EXPECT_NEAR(got.y, want.y, 1e-3f);
        }
    }
}

TEST(WindSampling, ADecorWithoutARuleSwaysByItsOwnSwayOnly) {
    const LivingWorldRules rules = SamplingRules(true);
    // An exact comparison: with neither rule nor sway the sample must equal the rest point to the
    // last bit.
    EXPECT_EQ(Travel(rules, SamplingDecor("unknown", 0.0f), {0.5f, 1.0f}), 0.0f);
    // v 1 is the bottom edge, the farthest row from the top anchor, where the sway shows most.
    EXPECT_GT(Travel(rules, SamplingDecor("unknown", 3.0f), {0.5f, 1.0f}), 1.0f);
    // Hung from its top edge: the anchor row stays.
    EXPECT_LT(Travel(rules, SamplingDecor("unknown", 3.0f), {0.5f, 0.0f}), 1e-3f);
}

TEST(WindSampling, RegionsMoveInsideTheirRectangleOnly) {
    const LivingWorldRules rules = SamplingRules(true);
    const application::MapDecor decor = SamplingDecor("bush");
    // The region's border and the disabled region never move; inside moves.
    EXPECT_LT(Travel(rules, decor, {0.0f, 0.5f}), 1e-3f);
    EXPECT_LT(Travel(rules, decor, {0.25f, 0.0f}), 1e-3f);
    // u 0.75 lies in the second region, which covers the right half and is disabled.
    EXPECT_LT(Travel(rules, decor, {0.75f, 0.3f}), 1e-3f);
    EXPECT_GT(Travel(rules, decor, {0.25f, 0.2f}), 0.5f);
    const float left = decor.position.x - decor.size.x * 0.5f;
    const float top = decor.position.y - decor.size.y * 0.5f;
    for (int i = 0; i < 80; ++i) {
        // Walks diagonally through the enabled region: u goes from 0.02 to 0.494, short of its
        // border at 0.5, and v from 0.01 to 0.958. The time advances with each step, so the points
        // are caught at different moments of the sway.
        const core::Vec2 uv{0.02f + 0.006f * static_cast<float>(i % 80), 0.01f + 0.012f * static_cast<float>(i)};
        const core::Vec2 p = SampleWindDecorPoint(rules, decor, uv, 0.37f * static_cast<float>(i));
        // A moved point may not leave the region's own rectangle, here x 240 to 300 and y 120 to
        // 280; otherwise it would slide over the resting half.
        EXPECT_GE(p.x, left - 1e-3f);
        EXPECT_LE(p.x, left + 0.5f * decor.size.x + 1e-3f);
        EXPECT_GE(p.y, top - 1e-3f);
        EXPECT_LE(p.y, top + decor.size.y + 1e-3f);
    }
}

TEST(WindSampling, ACanopyIsStillBelowItsFixedRowAndSwaysAboveIt) {
    const LivingWorldRules rules = SamplingRules(true);
    const application::MapDecor decor = SamplingDecor("oak");
    // Both resting points have v beyond canopyFixedFromUV 0.7, while v 0.2 lies above
    // canopyFullUntilUV 0.4, where the canopy sways fully.
    EXPECT_LT(Travel(rules, decor, {0.5f, 0.75f}), 1e-3f);
    EXPECT_LT(Travel(rules, decor, {0.3f, 0.95f}), 1e-3f);
    EXPECT_GT(Travel(rules, decor, {0.5f, 0.2f}), 1.0f);
    application::MapDecor flipped = decor;
    flipped.flipY = true;  // the fixed row is read in texture space
    EXPECT_LT(Travel(rules, flipped, {0.5f, 0.75f}), 1e-3f);
    EXPECT_GT(Travel(rules, flipped, {0.5f, 0.2f}), 1.0f);
}

TEST(WindSampling, GroundClustersMoveAndTheGapBetweenThemRests) {
    const LivingWorldRules rules = SamplingRules(true);
    const application::MapDecor decor = SamplingDecor("grass");
    // u 0.45 falls between the first cluster, which ends at 0.3, and the second, which starts at
    // 0.6. All three upper points use v 0.1, far from the roots at v 1, so a cluster's motion is
    // large there.
    EXPECT_LT(Travel(rules, decor, {0.45f, 0.1f}), 1e-3f);
    EXPECT_GT(Travel(rules, decor, {0.15f, 0.1f}), 1.0f);
    EXPECT_GT(Travel(rules, decor, {0.8f, 0.1f}), 1.0f);
    EXPECT_LT(Travel(rules, decor, {0.15f, 1.0f}), 1e-3f);  // the root stays
}

TEST(WindSampling, OnlyLeafPiecesOfARigTurn) {
    const LivingWorldRules rules = SamplingRules(true);
    const application::MapDecor decor = SamplingDecor("vine");
    // The bound is lower than in the other tests because this rule turns a leaf by a few degrees
    // only.
    EXPECT_GT(Travel(rules, decor, {0.25f, 0.05f}), 0.1f);
    EXPECT_LT(Travel(rules, decor, {0.75f, 0.05f}), 1e-3f);  // not a leaf
    EXPECT_LT(Travel(rules, decor, {0.5f, 0.8f}), 1e-3f);    // outside every piece
}

TEST(WindSampling, ASourceMeshBendsOnlyItsWeightedNodes) {
    const LivingWorldRules rules = SamplingRules(true);
    const application::MapDecor decor = SamplingDecor("reed");
    // The single cell has weight 1 on its two top nodes and 0 on its two bottom ones. The top-left
    // corner is about 171 units from the pivot at the bottom centre, so even one degree of turn
    // moves it by about 3 units.
    EXPECT_GT(Travel(rules, decor, {0.0f, 0.0f}), 1.0f);
    EXPECT_LT(Travel(rules, decor, {0.0f, 1.0f}), 1e-3f);
    EXPECT_LT(Travel(rules, decor, {1.0f, 1.0f}), 1e-3f);
}

}  // namespace
