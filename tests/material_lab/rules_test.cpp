/*
 * Calls single rule functions on tiny hand-built geometries and compares the planes they write
 * with values worked out by hand. A State holds its colour, height, edge, normal and occlusion
 * planes through shared pointers, so a copied State shares them; several tests keep such a copy or
 * pointer to see whether a rule detaches a plane before writing. Normals are either derived at
 * once or only requested, and in the second case resolveNormals has to run before they are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "material_lab/rules.h"
#include "surface_fixtures.h"

namespace material_lab {
namespace {

using detail::Geometry;
using detail::Normal;
using detail::State;

// Replaces the default parameters whole. They go by position, so the list must hold the rule's
// values in order.
Rule ruleWith(RuleKind kind, std::vector<float> parameters) {
    Rule rule = makeRule(kind, 1);
    rule.parameters = std::move(parameters);
    return rule;
}

// One block pixel per colour, then a joint pixel and an outside pixel.
struct ColourRow {
    Geometry geometry;
    State state;
};

ColourRow colourRow(std::vector<Pixel> const& colours) {
    ColourRow row;
    row.geometry = testing::flatGeometry(static_cast<int>(colours.size()) + 2, 1, 1.0f);
    row.geometry.pixels[colours.size()].block = -2;
    row.geometry.pixels[colours.size() + 1].block = -1;
    // The state is filled first and the colours are copied over its start, so the joint and
    // outside pixels keep {40, 50, 60, 7} and show whether a rule touched them.
    row.state = testing::flatState(row.geometry, Pixel{40, 50, 60, 7}, 0.5f);
    std::copy(colours.begin(), colours.end(), row.state.color->begin());
    return row;
}

const std::vector<Pixel> kColours = {{255, 0, 0, 9},    {10, 200, 30, 9},   {0, 0, 0, 0},     {255, 255, 255, 255},
                                     {17, 99, 201, 1},  {128, 128, 128, 3}, {250, 250, 10, 9}, {1, 2, 3, 4},
                                     {200, 100, 100, 9}, {30, 60, 240, 9}};

// The parameters are brightness, contrast, hue in degrees, saturation and strength of the
// per-block shift; {0, 1, 0, 1, 0} changes no colour. One step per channel is allowed for
// rounding.
TEST(MaterialLabBaseColor, NeutralParametersKeepColoursAndSetAlpha) {
    ColourRow row = colourRow(kColours);
    detail::applyBaseColor(row.state, ruleWith(RuleKind::BaseColor, {0, 1, 0, 1, 0}), row.geometry);
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        SCOPED_TRACE(i);
        Pixel const& p = (*row.state.color)[i];
        EXPECT_NEAR(p.r, kColours[i].r, 1);
        EXPECT_NEAR(p.g, kColours[i].g, 1);
        EXPECT_NEAR(p.b, kColours[i].b, 1);
        EXPECT_EQ(p.a, 255);
    }
    EXPECT_EQ((*row.state.color)[kColours.size()], (Pixel{40, 50, 60, 7}));
    EXPECT_EQ((*row.state.color)[kColours.size() + 1], (Pixel{40, 50, 60, 7}));
}

TEST(MaterialLabBaseColor, ParametersMoveColoursAsDescribed) {
    struct Case {
        char const* name;
        std::vector<float> parameters;
        Pixel in;
        Pixel out;
    };
    // Contrast 0 sends each channel to the middle, 0.5 * 255 = 127.5, rounded to 128. Saturation 0
    // turns pure red white and not grey, because the largest channel is kept. Hue 120 takes red to
    // green, and -120 takes it to blue.
    const Case cases[] = {
        {"full brightness", {1, 1, 0, 1, 0}, {10, 20, 30, 0}, {255, 255, 255, 255}},
        {"no brightness", {-1, 1, 0, 1, 0}, {240, 220, 230, 0}, {0, 0, 0, 255}},
        {"no contrast", {0, 0, 0, 1, 0}, {240, 20, 90, 0}, {128, 128, 128, 255}},
        {"grey ignores hue", {0, 1, 90, 2, 0}, {100, 100, 100, 0}, {100, 100, 100, 255}},
        {"no saturation", {0, 1, 0, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 255}},
        {"hue a third round", {0, 1, 120, 1, 0}, {255, 0, 0, 0}, {0, 255, 0, 255}},
        {"hue backwards", {0, 1, -120, 1, 0}, {255, 0, 0, 0}, {0, 0, 255, 255}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRow row = colourRow({c.in});
        detail::applyBaseColor(row.state, ruleWith(RuleKind::BaseColor, c.parameters), row.geometry);
        EXPECT_EQ((*row.state.color)[0], c.out);
    }
}

TEST(MaterialLabBaseColor, HalfTurnsEitherWayAgree) {
    ColourRow forward = colourRow(kColours);
    ColourRow backward = colourRow(kColours);
    // The run without a hue change guards against a false pass: if hue were ignored, the two half
    // turns would agree as well.
    ColourRow none = colourRow(kColours);
    detail::applyBaseColor(forward.state, ruleWith(RuleKind::BaseColor, {0.1f, 0.9f, 180, 1.3f, 0.2f}), forward.geometry);
    detail::applyBaseColor(backward.state, ruleWith(RuleKind::BaseColor, {0.1f, 0.9f, -180, 1.3f, 0.2f}),
                           backward.geometry);
    detail::applyBaseColor(none.state, ruleWith(RuleKind::BaseColor, {0.1f, 0.9f, 0, 1.3f, 0.2f}), none.geometry);
    EXPECT_EQ(*forward.state.color, *backward.state.color);
    EXPECT_NE(*forward.state.color, *none.state.color);
}

TEST(MaterialLabBaseColor, EachBlockShiftsByItsOwnRandom) {
    Geometry g = testing::flatGeometry(4, 1, 1.0f);
    for (int b = 0; b < 4; ++b) g.pixels[b].block = b * 10;
    State state = testing::flatState(g, Pixel{128, 128, 128, 255}, 0.5f);
    detail::applyBaseColor(state, ruleWith(RuleKind::BaseColor, {0, 1, 0, 1, 1}), g);
    for (int b = 0; b < 4; ++b) {
        // The shift depends on the block number, not the pixel index, and is centred by taking off
        // 0.5. A lattice value of 0.7 gives 0.2, which lifts 128 by 51 to 179.
        const float shift = detail::latticeValue(g.seed, b * 10, 7, 0) - 0.5f;
        const int expected = static_cast<int>(std::round((128.0f / 255.0f + shift) * 255.0f));
        EXPECT_NEAR((*state.color)[b].r, expected, 1) << b;
    }
    EXPECT_NE((*state.color)[0], (*state.color)[1]);
}

TEST(MaterialLabLightData, OcclusionStepsFollowTheResolution) {
    struct Case {
        float resolution;
        int bump;  // column of the one raised pixel, seen from column 0
        bool occluded;
    };
    // Sample distances follow the cell, not the pixel: the farthest hit listed is column 1 at 3
    // pixels per cell, 3 at 6 and 6 at 12, at most half a cell. At 12 the direct neighbour is
    // stepped over, so a bump between samples goes unseen.
    const Case cases[] = {{3, 1, true},  {3, 2, false}, {3, 3, false}, {6, 1, true},   {6, 2, true},
                          {6, 3, true},  {6, 4, false}, {12, 1, false}, {12, 2, true}, {12, 6, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r " << c.resolution << " bump " << c.bump);
        const Geometry g = testing::flatGeometry(8, 1, c.resolution);
        State state = testing::flatState(g, Pixel{}, 0.0f);
        (*state.height)[c.bump] = 1.0f;
        detail::applyLightData(state, ruleWith(RuleKind::LightData, {1.0f, 1.0f}), g);
        if (c.occluded) {
            EXPECT_LT((*state.occlusion)[0], 0.95f);
        } else {
            EXPECT_EQ((*state.occlusion)[0], 1.0f);
        }
    }
}

// Heights are flat, so only the edge value at the centre, index 4, can darken: full strength takes
// off 0.38 and leaves 0.62. The second call, with strength 0, must return to 1, so occlusion is
// computed anew and not multiplied onto the old value.
TEST(MaterialLabLightData, EdgesDarkenAndStrengthScales) {
    const Geometry g = testing::flatGeometry(3, 3, 4.0f);
    State state = testing::flatState(g, Pixel{}, 0.3f);
    (*state.edge)[4] = 1.0f;
    detail::applyLightData(state, ruleWith(RuleKind::LightData, {1.0f, 1.0f}), g);
    EXPECT_FLOAT_EQ((*state.occlusion)[4], 0.62f);
    EXPECT_EQ((*state.occlusion)[0], 1.0f);
    detail::applyLightData(state, ruleWith(RuleKind::LightData, {1.0f, 0.0f}), g);
    EXPECT_EQ((*state.occlusion)[4], 1.0f);
}

TEST(MaterialLabLightData, UnwantedOcclusionKeepsItsBuffer) {
    const Geometry g = testing::flatGeometry(4, 4, 2.0f);
    State state = testing::flatState(g, Pixel{}, 0.0f);
    (*state.height)[5] = 1.0f;
    (*state.occlusion)[5] = 0.3f;
    state.occlusionWanted = false;
    // The kept pointers tell a replaced buffer from one left alone. Occlusion must stay in its
    // buffer, while the normals move to a new one; pixel 6 lies right of the raised pixel 5, so
    // its normal tilts in x.
    const auto occlusion = state.occlusion;
    const auto normals = state.normal;
    detail::applyLightData(state, ruleWith(RuleKind::LightData, {1.4f, 0.7f}), g);
    EXPECT_EQ(state.occlusion, occlusion);
    EXPECT_EQ((*state.occlusion)[5], 0.3f);
    EXPECT_NE(state.normal, normals);
    EXPECT_NE((*state.normal)[6].x, 0.0f);

    // Deferred, the normal request is only recorded with the rule's strength.
    State deferred = testing::flatState(g, Pixel{}, 0.0f);
    deferred.deferNormals = true;
    const auto before = deferred.normal;
    const auto oldOcclusion = deferred.occlusion;
    detail::applyLightData(deferred, ruleWith(RuleKind::LightData, {2.5f, 0.7f}), g);
    EXPECT_EQ(deferred.normal, before);
    EXPECT_TRUE(deferred.normalsPending);
    EXPECT_EQ(deferred.pendingNormalStrength, 2.5f);
    EXPECT_NE(deferred.occlusion, oldOcclusion);  // still wanted, so recomputed
}

TEST(MaterialLabLighting, OverheadLightCastsNoShadow) {
    const Geometry g = testing::flatGeometry(10, 1, 10.0f);
    // Returns the colour of pixel 0, with columns 2 to 6 raised on request. Diffuse strength is
    // 0.5 and ambient 0.25, so overhead light gives a factor of 0.75 and turns 200 into 150.
    auto lit = [&](float elevation, bool bump) {
        State state = testing::flatState(g, Pixel{200, 100, 0, 255}, 0.0f);
        if (bump) {
            for (int x = 2; x <= 6; ++x) (*state.height)[x] = 1.0f;
        }
        detail::applyLighting(state, ruleWith(RuleKind::Lighting, {0.0f, elevation, 0.5f, 0.25f}), g);
        return (*state.color)[0];
    };
    EXPECT_EQ(lit(90, false), (Pixel{150, 75, 0, 255}));
    EXPECT_EQ(lit(90, true), lit(90, false));

    // A low light along +x is blocked by the raised pixels: the shadow bottoms out at 0.22.
    const Pixel low = lit(10, true);
    const float e = 10.0f * 0.017453292f;
    // Full shadow removes 0.78 of the diffuse part and leaves the ambient part alone: 0.174 * 0.5
    // * 0.22 + 0.25 is about 0.269, so 200 ends at 54, against 67 without the bump.
    const float f = std::sin(e) * 0.5f * (1.0f - 0.78f) + 0.25f;
    EXPECT_EQ(low.r, static_cast<int>(std::round(200.0f / 255.0f * f * 255.0f)));
    EXPECT_LT(low.r, lit(10, false).r);
}

TEST(MaterialLabLighting, DiffuseFollowsTheNormalAndOcclusion) {
    const Geometry g = testing::flatGeometry(2, 1, 1.0f);
    State state = testing::flatState(g, Pixel{255, 255, 255, 255}, 0.0f);
    (*state.normal)[1] = Normal{-1.0f, 0.0f, 0.0f};  // facing away from a light in +x
    (*state.occlusion)[0] = 0.5f;
    // Occlusion scales the ambient part in full but only 0.6 of the diffuse part. Pixel 0 gets
    // 0.707 * 0.7 + 0.5 * 0.2 = 0.595, or 152. Pixel 1 faces away, so its diffuse part is 0 and
    // the ambient 0.2 leaves 51.
    detail::applyLighting(state, ruleWith(RuleKind::Lighting, {0.0f, 45.0f, 1.0f, 0.2f}), g);
    const float diffuse = std::sin(45.0f * 0.017453292f);
    EXPECT_EQ((*state.color)[0].r, static_cast<int>(std::round((diffuse * (0.6f * 0.5f + 0.4f) + 0.5f * 0.2f) * 255.0f)));
    EXPECT_EQ((*state.color)[1].r, static_cast<int>(std::round(0.2f * 255.0f)));
}

// Gives names to the positional parameters of a point light. The tenth is fixed at 2.0, and gloss
// stays 0 except in the shadow march test.
Rule pointLight(float x, float y, float z, float range, float intensity, float red, float green, float blue,
                float shadows, float gloss = 0.0f, float roughness = 0.55f) {
    return ruleWith(RuleKind::PointLighting, {x, y, z, range, intensity, red, green, blue, shadows, 2.0f, gloss, roughness});
}

TEST(MaterialLabPointLight, DarkOrOutOfRangeLightsChangeNothing) {
    const Geometry g = testing::flatGeometry(4, 4, 1.0f);
    for (Rule const& rule : {pointLight(2, 2, 1, 9, 0, 1, 1, 1, 0.5f), pointLight(2, 2, 1, 9, 3, 0, 0, 0, 0.5f)}) {
        State state = testing::flatState(g, Pixel{51, 51, 51, 255}, 0.5f);
        // The copy shares the colour buffer, so equal pointers afterwards show that a light with
        // zero intensity or a black colour never detached it.
        const State cached = state;
        detail::applyPointLighting(state, rule, g);
        EXPECT_EQ(state.color, cached.color);  // not even detached
        EXPECT_EQ((*state.color)[0], (Pixel{51, 51, 51, 255}));
    }
    State state = testing::flatState(g, Pixel{51, 51, 51, 255}, 0.5f);
    detail::applyPointLighting(state, pointLight(20, 20, 1, 0.5f, 8, 1, 1, 1, 0), g);
    for (Pixel const& p : *state.color) EXPECT_EQ(p, (Pixel{51, 51, 51, 255}));
}

TEST(MaterialLabPointLight, LightAtThePixelShinesStraightDown) {
    const Geometry g = testing::flatGeometry(3, 1, 1.0f);
    for (float shadows : {0.0f, 1.0f}) {
        State state = testing::flatState(g, Pixel{51, 51, 51, 255}, 0.5f);
        // The light's x and y are the centre of pixel 0. Red at intensity 1 adds the base once
        // more, 51 + 51 = 102, with shadows at 0 or 1. Pixel 1 is a whole cell away, beyond the
        // range of 0.75.
        detail::applyPointLighting(state, pointLight(0.5f, 0.5f, 0.5f, 0.75f, 1, 1, 0, 0, shadows), g);
        EXPECT_EQ((*state.color)[0], (Pixel{102, 51, 51, 255})) << shadows;
        EXPECT_EQ((*state.color)[1], (Pixel{51, 51, 51, 255}));  // out of range
    }
}

TEST(MaterialLabPointLight, ShadowMarchBlocksLightBehindARise) {
    const Geometry g = testing::flatGeometry(10, 1, 1.0f);
    auto lit = [&](float shadows) {
        State state = testing::flatState(g, Pixel{51, 51, 51, 255}, 0.0f);
        (*state.height)[5] = 1.0f;
        detail::applyPointLighting(state, pointLight(9.5f, 0.5f, 0.5f, 20, 8, 1, 1, 1, shadows, 2.0f, 1.0f), g);
        return (*state.color)[0];
    };
    // Full shadow gives back the base colour exactly, so the gloss is blocked along with the
    // diffuse light. Strength 0 ignores the rise in column 5.
    EXPECT_EQ(lit(1.0f), (Pixel{51, 51, 51, 255}));
    EXPECT_GT(lit(0.0f).r, 100);
    const Pixel half = lit(0.5f);
    EXPECT_GT(half.r, 51);
    EXPECT_LT(half.r, lit(0.0f).r);
}

TEST(MaterialLabRules, ColourWritesLeaveSharedPlanesAlone) {
    const Geometry g = testing::flatGeometry(5, 5, 2.0f);
    const Rule rules[] = {ruleWith(RuleKind::BaseColor, {0.2f, 1.1f, 40, 1.2f, 0.3f}),
                          ruleWith(RuleKind::Lighting, {30, 40, 1.2f, 0.1f}), pointLight(1, 1, 1, 9, 3, 1, 0.5f, 0.2f, 0.5f)};
    for (Rule const& rule : rules) {
        SCOPED_TRACE(static_cast<int>(rule.kind));
        State state = testing::flatState(g, Pixel{120, 90, 60, 255}, 0.4f);
        // This copy shares its planes with state, while before holds its own pixels. A rule that
        // wrote without detaching would change the cached colours too and fail the last check.
        const State cached = state;
        const std::vector<Pixel> before = *cached.color;
        if (rule.kind == RuleKind::BaseColor) detail::applyBaseColor(state, rule, g);
        if (rule.kind == RuleKind::Lighting) detail::applyLighting(state, rule, g);
        if (rule.kind == RuleKind::PointLighting) detail::applyPointLighting(state, rule, g);
        EXPECT_NE(state.color, cached.color);
        EXPECT_NE(*state.color, before);
        EXPECT_EQ(*cached.color, before);
    }
}

TEST(MaterialLabNormals, GradientsUseNeighboursOnTheStones) {
    // Heights rise 0.1 per pixel along x; pixel 4 is off the stones.
    Geometry g = testing::flatGeometry(5, 1, 2.0f);
    g.pixels[4].block = -1;
    State state = testing::flatState(g, Pixel{}, 0.0f);
    *state.height = {0.0f, 0.1f, 0.2f, 0.3f, 0.9f};
    detail::deriveNormals(state, 1.0f, g);
    // The slope is right minus left, not halved: at pixel 2 it is 0.3 - 0.1 = 0.2, so x is -0.2 /
    // sqrt(1.04), about -0.196. The normal leans away from rising ground.
    auto expectNormal = [&](int i, float gx) {
        const float length = std::sqrt(gx * gx + 1.0f);
        EXPECT_FLOAT_EQ((*state.normal)[i].x, -gx / length) << i;
        EXPECT_FLOAT_EQ((*state.normal)[i].y, 0.0f) << i;
        EXPECT_FLOAT_EQ((*state.normal)[i].z, 1.0f / length) << i;
    };
    expectNormal(0, 0.1f - 0.0f);  // the window edge reads the own height
    expectNormal(2, 0.3f - 0.1f);
    expectNormal(3, 0.3f - 0.2f);  // the outside neighbour reads the own height
    EXPECT_EQ((*state.normal)[4].z, 1.0f);

    // A one-pixel-wide window has no horizontal gradient.
    const Geometry column = testing::flatGeometry(1, 3, 4.0f);
    State tall = testing::flatState(column, Pixel{}, 0.0f);
    *tall.height = {0.0f, 0.2f, 0.6f};
    detail::deriveNormals(tall, 1.0f, column);
    EXPECT_EQ((*tall.normal)[1].x, 0.0f);
    EXPECT_LT((*tall.normal)[1].y, 0.0f);
}

TEST(MaterialLabNormals, DeferredRequestsResolveOnceWithTheirStrength) {
    const Geometry g = testing::flatGeometry(4, 4, 3.0f);
    State direct = testing::flatState(g, Pixel{}, 0.0f);
    for (int i = 0; i < 16; ++i) (*direct.height)[i] = 0.05f * static_cast<float>(i % 5);
    // Copied after the heights are set, so both states derive their normals from the same surface.
    State deferred = direct;
    deferred.deferNormals = true;

    detail::deriveNormals(direct, 2.5f, g);
    const auto untouched = deferred.normal;
    detail::deriveNormals(deferred, 2.5f, g);
    EXPECT_EQ(deferred.normal, untouched);
    EXPECT_TRUE(deferred.normalsPending);

    // No strength is passed, so the 2.5 has to come from the recorded request. Resolving clears
    // the request but leaves deferral on, and a second call with nothing pending keeps the buffer.
    detail::resolveNormals(deferred, g);
    EXPECT_FALSE(deferred.normalsPending);
    EXPECT_TRUE(deferred.deferNormals);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ((*deferred.normal)[i].x, (*direct.normal)[i].x);
        EXPECT_EQ((*deferred.normal)[i].y, (*direct.normal)[i].y);
    }
    const auto resolved = deferred.normal;
    detail::resolveNormals(deferred, g);
    EXPECT_EQ(deferred.normal, resolved);
}

TEST(MaterialLabRules, NormalsStayUnitAndOcclusionInRange) {
    // The fixed seed repeats the same random planes on each run. The resolutions include 0.125 and
    // 128, the limits that validation accepts.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float resolution : {0.125f, 1.0f, 4.0f, 6.5f, 16.0f, 128.0f}) {
        Geometry g = testing::flatGeometry(12, 9, resolution);
        // Takes every seventh pixel off the stones, even indices as joints and odd ones as
        // outside: 0 is -2, 7 is -1, 14 is -2. The checks below cover these pixels as well.
        for (std::size_t i = 0; i < g.pixels.size(); i += 7) g.pixels[i].block = (i % 2) ? -1 : -2;
        State state = testing::flatState(g, Pixel{}, 0.0f);
        for (float& h : *state.height) h = unit(random);
        for (float& e : *state.edge) e = unit(random);
        detail::applyLightData(state, ruleWith(RuleKind::LightData, {4.0f, 1.0f}), g);
        for (std::size_t i = 0; i < g.pixels.size(); ++i) {
            Normal const& n = (*state.normal)[i];
            EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-5f);
            EXPECT_GE((*state.occlusion)[i], 0.0f);
            EXPECT_LE((*state.occlusion)[i], 1.0f);
        }
    }
}

}  // namespace
}  // namespace material_lab
