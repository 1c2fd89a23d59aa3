/*
 * Checks the starting state built from an input, the images encoded from its planes, the
 * copy-on-write handling of those planes, and the lattice noise. Most tests go from an input
 * through geometry to a state and compare exact values, because the fixed defaults and rounding
 * show up directly in the output bytes. The encoder and detach tests use a flat geometry and fill
 * the planes by hand. Planes are shared between copied states, so a holder has to detach a plane
 * before writing to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "material_lab/surface.h"
#include "surface_fixtures.h"

namespace material_lab {
namespace {

using detail::Geometry;
using detail::State;
using testing::geometryOf;
using testing::unitBlockInput;

TEST(MaterialLabState, OneTexelSourceColoursEveryBlockPixel) {
    const Input input = unitBlockInput(4, 3, 2.0f);
    const Geometry g = geometryOf(input);
    const State state = detail::initialState(input, g);
    // A one-texel source has no neighbours to blend with, so its colour must arrive at each pixel
    // without any rounding drift.
    for (Pixel const& p : *state.color) EXPECT_EQ(p, (Pixel{90, 120, 150, 255}));
    EXPECT_EQ(state.geometryOverride, nullptr);
    EXPECT_FALSE(state.deferNormals);
    EXPECT_FALSE(state.normalsPending);
    EXPECT_TRUE(state.occlusionWanted);
    EXPECT_EQ(state.pendingNormalStrength, 1.0f);
    for (float h : *state.height) EXPECT_EQ(h, 0.5f);
    for (float o : *state.occlusion) EXPECT_EQ(o, 1.0f);
}

TEST(MaterialLabState, WideSourceIsStretchedBilinearlyWithClampedTexels) {
    Input input = unitBlockInput(4, 1, 1.0f);
    auto source = std::make_shared<Image>();
    source->width = 2;
    source->height = 1;
    // The alpha of 9 is there to show that the source's alpha is dropped: block pixels come out
    // opaque.
    source->pixels = {Pixel{0, 0, 0, 9}, Pixel{202, 2, 255, 9}};
    input.sourceTexture = source;
    // Pixel k samples texel position (k + 0.5) / 4 * 2 - 0.5, which gives -0.25, 0.25, 0.75 and
    // 1.25. The outer two clamp to a texel; the second blends a quarter of the way, so red is 202
    // * 0.25 = 50.5, rounded to 51.
    const Pixel expected[] = {{0, 0, 0, 255}, {51, 1, 64, 255}, {152, 2, 191, 255}, {202, 2, 255, 255}};
    const State full = detail::initialState(input, geometryOf(input));
    for (int k = 0; k < 4; ++k) EXPECT_EQ((*full.color)[k], expected[k]) << k;

    // A window samples where its pixels lie in the full raster.
    input.windowX = 2;
    input.windowWidth = 2;
    input.windowHeight = 1;
    const State window = detail::initialState(input, geometryOf(input));
    EXPECT_EQ((*window.color)[0], expected[2]);
    EXPECT_EQ((*window.color)[1], expected[3]);
}

TEST(MaterialLabState, JointAndOutsidePixelsEncodeTheirFixedValues) {
    Input input = unitBlockInput(2, 1, 2.0f);  // 4 x 2 pixels
    // Both planes run row by row over 4 by 2 pixels. Pixel 3 is not covered and becomes outside;
    // pixel 1 is covered and marked as joint.
    input.coveragePlane = {1, 1, 1, 0, 1, 1, 1, 1};
    input.jointPlane = {0, 1, 0, 0, 0, 0, 0, 0};
    const Geometry g = geometryOf(input);
    const State state = detail::initialState(input, g);

    const Image color = detail::colorImage(state, g);
    const Image height = detail::scalarImage(*state.height, g);
    const Image edge = detail::scalarImage(*state.edge, g);
    const Image normal = detail::normalImage(state, g);
    for (Image const* image : {&color, &height, &edge, &normal}) {
        EXPECT_EQ(image->width, 4);
        EXPECT_EQ(image->height, 2);
        ASSERT_EQ(image->pixels.size(), 8u);
    }
    EXPECT_EQ(color.pixels[1], (Pixel{2, 3, 5, 255}));
    // The joint height of 0.02 encodes as 0.02 * 255 = 5.1, rounded to 5.
    EXPECT_EQ(height.pixels[1], (Pixel{5, 5, 5, 255}));
    EXPECT_EQ(edge.pixels[1], (Pixel{255, 255, 255, 255}));
    // A flat normal (0, 0, 1) maps from -1..1 to 0..255, so the zeros become 127.5 and round up to
    // 128.
    EXPECT_EQ(normal.pixels[1], (Pixel{128, 128, 255, 255}));

    // Outside pixels are recognised by alpha 0 in the encoded images.
    EXPECT_EQ(color.pixels[3], (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(height.pixels[3].a, 0);
    EXPECT_EQ(normal.pixels[3].a, 0);
    // Row 1, column 0 is ordinary stone: its height of 0.5 gives 127.5, which rounds up to 128.
    EXPECT_EQ(height.pixels[4], (Pixel{128, 128, 128, 255}));
}

TEST(MaterialLabState, BlockEdgesFadeOverTheJointDistance) {
    const Input input = unitBlockInput(2, 1, 16.0f);
    const Geometry g = geometryOf(input);
    const State state = detail::initialState(input, g);
    // Pixel 15 of row 0 sits 1/32 of a cell from the shared side.
    const float t = g.pixels[15].jointDistance / 0.11f;
    EXPECT_FLOAT_EQ(g.pixels[15].jointDistance, 0.03125f);
    EXPECT_FLOAT_EQ((*state.edge)[15], 1.0f - t * t * (3.0f - 2.0f * t));
    // Pixel 0 is just as close to the outer contour as pixel 15 is to the joint, yet it gets no
    // edge: only joints count here.
    EXPECT_EQ((*state.edge)[0], 0.0f);
}

TEST(MaterialLabState, EncodersRoundHalvesAwayAndClamp) {
    Geometry g = testing::flatGeometry(7, 1, 1.0f);
    State state = testing::flatState(g, Pixel{}, 0.0f);
    *state.height = {0.0f, 0.02f, 0.5f, 1.0f, -0.3f, 1.7f, 0.25f};
    const Image grey = detail::scalarImage(*state.height, g);
    // 0.5 gives 127.5 and rounds to 128, 0.25 gives 63.75 and rounds to 64, and values outside
    // 0..1 are clamped instead of wrapping round.
    const std::uint8_t expected[] = {0, 5, 128, 255, 0, 255, 64};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(grey.pixels[i], (Pixel{expected[i], expected[i], expected[i], 255})) << i;

    *state.normal = {{0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {3, -3, 0}, {0.5f, -0.5f, 0}, {0, 0, -1}};
    const Image normals = detail::normalImage(state, g);
    // Components are clamped one by one and the vector is not normalised: (3, -3, 0) becomes (255,
    // 0, 128), where normalising first would give a red of about 218.
    const Pixel encoded[] = {{128, 128, 255, 255}, {0, 128, 128, 255}, {255, 128, 128, 255}, {128, 0, 128, 255},
                             {255, 0, 128, 255},   {191, 64, 128, 255}, {128, 128, 0, 255}};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(normals.pixels[i], encoded[i]) << i;
}

TEST(MaterialLabState, DetachCopiesOnlySharedPlanes) {
    auto sole = std::make_shared<std::vector<float>>(3, 0.25f);
    float const* before = sole->data();
    detail::detach(sole);
    // The data pointer is unchanged, so a sole owner keeps its buffer and pays for no copy.
    EXPECT_EQ(sole->data(), before);

    detail::Plane<Pixel> working = std::make_shared<std::vector<Pixel>>(2, Pixel{1, 2, 3, 4});
    const detail::Plane<Pixel> cached = working;
    detail::detach(working);
    // Has to stop the test on failure, since the write below would otherwise go into the cached
    // plane too.
    ASSERT_NE(working, cached);
    (*working)[0].r = 200;
    EXPECT_EQ((*cached)[0], (Pixel{1, 2, 3, 4}));
    EXPECT_EQ((*working)[1], (Pixel{1, 2, 3, 4}));
    // Detaching also gives up the old plane, which leaves the cached handle as its only owner.
    EXPECT_EQ(cached.use_count(), 1);

    // Copying a state shares its planes; a write through one leaves the other alone.
    const Geometry g = testing::flatGeometry(2, 1, 1.0f);
    State first = testing::flatState(g, Pixel{}, 0.5f);
    State second = first;
    EXPECT_EQ(first.height, second.height);
    detail::detach(second.height);
    (*second.height)[0] = 0.9f;
    EXPECT_EQ((*first.height)[0], 0.5f);
}

TEST(MaterialLabNoise, LatticeValuesAndInterpolation) {
    const unsigned seed = 1234;
    for (int salt : {0, 17}) {
        for (auto [x, y] : {std::pair{0, 0}, std::pair{3, -2}, std::pair{-7, 5}}) {
            const float v = detail::noise(seed, static_cast<float>(x), static_cast<float>(y), salt);
            // At whole positions nothing is blended, so noise must return the lattice value
            // exactly, also for negative coordinates.
            EXPECT_EQ(v, detail::latticeValue(seed, x, y, salt));
            EXPECT_EQ(v, detail::noise(seed, static_cast<float>(x), static_cast<float>(y), salt));
        }
    }
    // Halfway between two lattice points smoothstep is 0.5; negative positions floor down.
    EXPECT_FLOAT_EQ(detail::noise(seed, -0.5f, 2.0f, 3),
                    (detail::latticeValue(seed, -1, 2, 3) + detail::latticeValue(seed, 0, 2, 3)) * 0.5f);
    EXPECT_NE(detail::noise(seed, 0.3f, 0.7f, 1), detail::noise(seed + 1, 0.3f, 0.7f, 1));
    EXPECT_NE(detail::noise(seed, 0.3f, 0.7f, 1), detail::noise(seed, 0.3f, 0.7f, 2));

    // The lattice formula: hash of (hash(row + golden) ^ seed ^ hash(column) ^ hash(salt)), top 24 bits.
    const std::uint32_t mixed = detail::hash(5u + 0x9e3779b9u) ^ seed ^ detail::hash(4u) ^ detail::hash(9u);
    // Dividing the 24-bit value by 2^24 - 1 makes both 0 and 1 reachable.
    EXPECT_EQ(detail::latticeValue(seed, 4, 5, 9), static_cast<float>(detail::hash(mixed) >> 8) / 16777215.0f);
    // Because zero hashes to zero, a column or salt of 0 adds nothing to the mix. The fixed
    // results here pin the hash bit by bit; changing it would change the noise for every seed.
    EXPECT_EQ(detail::hash(0), 0u);
    EXPECT_EQ(detail::hash(1), 0x688990c0u);
    EXPECT_EQ(detail::hash(0x12345678u), 0xf5e71c96u);
    EXPECT_EQ(detail::hash(0xffffffffu), 0x6768824au);

    float low = 1.0f;
    float high = 0.0f;
    // Uneven steps through negative and positive positions, cycling five salts, keep the samples
    // off the lattice and spread them over many cells.
    for (int i = 0; i < 2000; ++i) {
        const float v = detail::noise(seed, i * 0.173f - 100.0f, i * 0.091f, i % 5);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 1.0f);
    // The range must also be nearly filled; a constant 0.5 would pass the two bounds above.
    EXPECT_LT(low, 0.1f);
    EXPECT_GT(high, 0.9f);
}

}  // namespace
}  // namespace material_lab
