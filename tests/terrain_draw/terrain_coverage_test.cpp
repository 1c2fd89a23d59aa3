/*
 * Checks the pixel box that chunks cover in a square terrain target, and the signature and
 * completeness flag computed for what an area shows. No window is opened: states are put together
 * by hand from chunk bounds, texture ids are plain numbers, and stone uploads go to a recording
 * GPU. The signature tests take a base value, change one input and compare, so the rest of the
 * state has to stay equal. The stone test moves one state from no cache to a waiting one, a
 * resident page, a replaced cache and a fixed level, and each step builds on the one before.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/map_shape.h"
#include "infra/render/stone/stone_descriptor.h"
#include "infra/render/terrain/terrain_coverage.h"
#include "tests/stone_cache/stone_cache_fixture.h"

namespace {

using infra::render_internal::CoverageSignature;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StonePageKey;
using infra::render_internal::StoneTextureCache;
using infra::render_internal::ExpandedBounds;
using infra::render_internal::PixelRect;
using infra::render_internal::TerrainCoverageArea;
using infra::render_internal::VectorMapChunk;
using infra::render_internal::VectorMapRenderState;

// Bounds are given as min x, min y, max x, max y. Three vertices make one triangle, so the chunk
// is not empty, and a shape of -1 makes a chunk that belongs to no shape.
VectorMapChunk ChunkAt(core::MapBounds bounds, int32_t shape = 0, const char* material = "") {
    VectorMapChunk chunk;
    chunk.count = 3;
    chunk.bounds = bounds;
    chunk.shape = shape;
    chunk.material = material;
    return chunk;
}

// Chunk lists without GPU meshes: a non-zero vertex array id marks a list as drawn.
VectorMapRenderState StateWith(std::vector<VectorMapChunk> fills) {
    VectorMapRenderState state;
    state.fillMesh.vaoId = 1;
    state.fillChunks = std::move(fills);
    return state;
}

TEST(TerrainCoverage, ExpandedBoundsIsASquareOnThe256Grid) {
    // The box is 20 wide but 600 high, and the longer side decides both axes: the result runs from
    // -256 to 1024 across and down, which is five cells of 256 and encloses 10..30 by 10..610.
    const Rectangle r = ExpandedBounds(Rectangle{10, 10, 20, 600});
    EXPECT_FLOAT_EQ(r.x, -256.0f);
    EXPECT_FLOAT_EQ(r.y, -256.0f);
    EXPECT_FLOAT_EQ(r.width, 1280.0f);
    EXPECT_FLOAT_EQ(r.height, 1280.0f);
}

TEST(TerrainCoverage, TheAreaIsTheChunksPixelBoxWithAMarginAndYUp) {
    const VectorMapRenderState state = StateWith({ChunkAt({100, 50, 200, 80})});
    // Scale 1: pixels 92..208 across, rows 42..88 from the top, flipped.
    EXPECT_EQ(TerrainCoverageArea(state, Rectangle{0, 0, 256, 256}, 256), (PixelRect{92, 168, 116, 46}));
    // Clipped to the target.
    const VectorMapRenderState edge = StateWith({ChunkAt({-50, -50, 20, 20})});
    // The margin of 8 takes the chunk's far corner from 20 to 28, while the negative side is cut
    // at 0. Rows 0..28 from the top become y = 256 - 28 = 228 once flipped.
    EXPECT_EQ(TerrainCoverageArea(edge, Rectangle{0, 0, 256, 256}, 256), (PixelRect{0, 228, 28, 28}));
    // Nothing reaches the area; a chunk without a shape does not count.
    EXPECT_EQ(TerrainCoverageArea(StateWith({ChunkAt({400, 400, 500, 500}), ChunkAt({10, 10, 20, 20}, -1)}),
                                  Rectangle{0, 0, 256, 256}, 256),
              PixelRect{});
}

TEST(TerrainCoverage, OutOfRangeScalesAndBadBoundsDirtyTheWholeTarget) {
    const VectorMapRenderState state = StateWith({ChunkAt({100, 50, 200, 80})});
    const PixelRect whole{0, 0, 256, 256};
    EXPECT_EQ(TerrainCoverageArea(state, Rectangle{0, 0, 256.0f / 9.0f, 256.0f / 9.0f}, 256), whole);
    EXPECT_EQ(TerrainCoverageArea(state, Rectangle{0, 0, 256.0f * 200.0f, 256.0f * 200.0f}, 256), whole);
    EXPECT_EQ(TerrainCoverageArea(state, Rectangle{300000, 0, 256, 256}, 256), whole);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The broken chunk starts far outside the area, so merely skipping it would leave the first
    // chunk's small box as the answer. Expecting the whole target shows that unusable bounds are
    // not treated as being out of view.
    const VectorMapRenderState bad = StateWith({ChunkAt({100, 50, 200, 80}), ChunkAt({9000, 9000, nan, 9100})});
    EXPECT_EQ(TerrainCoverageArea(bad, Rectangle{0, 0, 256, 256}, 256), whole);
    // Min x 9000 lies above max x 8000. This is the sole chunk and its numbers are far from the
    // area, so an ordinary overlap test would report an empty box.
    const VectorMapRenderState reversed = StateWith({ChunkAt({9000, 9000, 8000, 9100})});
    EXPECT_EQ(TerrainCoverageArea(reversed, Rectangle{0, 0, 256, 256}, 256), whole);
}

TEST(TerrainCoverage, TheSignatureFollowsWhatTheAreaShowsOnly) {
    VectorMapRenderState state = StateWith({ChunkAt({100, 50, 200, 80}, 0, "stone"), ChunkAt({900, 900, 950, 950}, 1, "band")});
    state.visualState.images["stone"].texture.id = 7;
    state.visualState.images["band"].texture.id = 8;
    const Rectangle area{0, 0, 256, 256};
    // With no stone page in view nothing has to be resident, which is why the next line can expect
    // a complete result without any cache.
    const uint64_t base = CoverageSignature(state, area, true).signature;
    EXPECT_TRUE(CoverageSignature(state, area, true).complete);

    VectorMapRenderState outside = StateWith(state.fillChunks);
    outside.visualState = state.visualState;
    // The second chunk moves but stays beyond the 256-unit area, and its image is used by no other
    // chunk. Neither change may reach the signature, or edits elsewhere on the map would
    // invalidate this square.
    outside.fillChunks[1].bounds = {1000, 1000, 1100, 1100};
    outside.visualState.images["band"].texture.id = 9;
    EXPECT_EQ(CoverageSignature(outside, area, true).signature, base);

    VectorMapRenderState retextured = StateWith(state.fillChunks);
    retextured.visualState = state.visualState;
    retextured.visualState.images["stone"].texture.id = 10;
    EXPECT_NE(CoverageSignature(retextured, area, true).signature, base);

    VectorMapRenderState rebuilt = StateWith(state.fillChunks);
    rebuilt.visualState = state.visualState;
    // Chunks and images equal the base here, so the generation counter alone has to change the
    // signature. That is how a rebuilt rim mesh is noticed even when the fill chunks are the same.
    rebuilt.rimMeshGeneration = 1;
    EXPECT_NE(CoverageSignature(rebuilt, area, true).signature, base);
}

// A 1300 x 600 stone-faced shape: six level-0 pages of 512 pixels.
infra::render_internal::StoneDescriptor WideStone() {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{0, 0}, {1300, 0}, {1300, 600}, {0, 600}};
    // A failed preparation is recorded but does not stop the helper, because the fatal ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_TRUE(core::PrepareShape(shape));
    application::ShapeAppearance look;
    look.material.kind = 1;
    look.material.enabled = true;
    look.material.cellSize = 32.0f;
    return infra::render_internal::Describe(shape, look, 7, nullptr, nullptr);
}

VectorMapChunk PageChunk(core::MapBounds bounds, int page) {
    VectorMapChunk chunk = ChunkAt(bounds, 0);
    // ChunkAt leaves this index at its default. It is set to 0 to match the single descriptor that
    // the page test stores. The bounds passed in decide whether a page is in view and need not
    // match the page's place in the shape.
    chunk.batchShape = 0;
    chunk.stonePage = page;
    return chunk;
}

TEST(TerrainCoverage, StonePagesKeyTheSignatureAndMustBeResident) {
    // Declared first, so it is destroyed after the state and the caches below.
    zm_test::StoneCacheFolder folder;
    const auto gpu = std::make_shared<zm_test::RecordingGpu>();
    const Rectangle area{0, 0, 256, 256};
    VectorMapRenderState state = StateWith({PageChunk({0, 0, 512, 512}, 0), PageChunk({600, 0, 1100, 512}, 1)});
    state.stoneDescriptors = {WideStone()};
    const uint64_t page0 = StonePageKey(state.stoneDescriptors[0], 0, 0);
    ASSERT_NE(page0, 0u);

    // Without a cache nothing can be resident.
    const auto bare = CoverageSignature(state, area, true);
    EXPECT_FALSE(bare.complete);
    // The last argument has no influence on the signature, so values taken with true and with
    // false can be compared, as the checks below do.
    EXPECT_EQ(CoverageSignature(state, area, false).signature, bare.signature);

    // Another page in the area changes the key; a page outside it does not.
    VectorMapRenderState otherPage = StateWith({PageChunk({0, 0, 512, 512}, 2), PageChunk({600, 0, 1100, 512}, 1)});
    otherPage.stoneDescriptors = state.stoneDescriptors;
    EXPECT_NE(CoverageSignature(otherPage, area, false).signature, bare.signature);
    VectorMapRenderState otherOutside = StateWith({PageChunk({0, 0, 512, 512}, 0), PageChunk({600, 0, 1100, 512}, 3)});
    otherOutside.stoneDescriptors = state.stoneDescriptors;
    EXPECT_EQ(CoverageSignature(otherOutside, area, false).signature, bare.signature);

    // A cache counts from the moment it is there, complete once the page is uploaded.
    state.visualState.stoneTextures = std::make_shared<StoneTextureCache>(
        zm_test::RecordingOperations(gpu, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
        StoneCacheMode::Prepared);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    const auto waiting = CoverageSignature(state, area, true);
    // An empty cache already changes the signature although no page has arrived.
    EXPECT_NE(waiting.signature, bare.signature);
    EXPECT_FALSE(waiting.complete);
    application::StoneRequest request;
    // The outline is a small square unrelated to the wide shape. The cache files the result under
    // the key it is given, so submitting with page0 is enough for the state's first page to be
    // found.
    request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    request.material.kind = 1;
    cache.Submit(page0, request);
    // The upload does not happen inside Submit, so the cache is polled until the page is there. On
    // a timeout the ASSERT ends the test, as the checks after it need the page.
    ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return cache.PageStatus(page0).uploaded; }));
    const auto resident = CoverageSignature(state, area, true);
    EXPECT_TRUE(resident.complete);
    // Arrival of the page flips the completeness flag but not the signature. Code that compares
    // signatures alone would therefore miss the upload.
    EXPECT_EQ(resident.signature, waiting.signature);
    // The other page is still missing, so a square over both waits.
    EXPECT_FALSE(CoverageSignature(state, Rectangle{0, 0, 1024, 256}, true).complete);

    // A replacing cache, or a fixed level, keys the coverage anew.
    const std::shared_ptr<StoneTextureCache> first = state.visualState.stoneTextures;
    state.visualState.stoneTextures = std::make_shared<StoneTextureCache>(
        zm_test::RecordingOperations(gpu, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
        StoneCacheMode::Prepared);
    EXPECT_NE(CoverageSignature(state, area, false).signature, resident.signature);
    // After this the level-0 page uploaded earlier no longer satisfies the state: the signature
    // changes and the result turns incomplete, although the cache object is the same one.
    first->PrepareSession({StonePageKey(state.stoneDescriptors[0], 0, 1)}, 1, "");
    state.visualState.stoneTextures = first;
    EXPECT_EQ(first->FixedLevel(), 1);
    const auto coarse = CoverageSignature(state, area, true);
    EXPECT_NE(coarse.signature, resident.signature);
    EXPECT_FALSE(coarse.complete);  // the level-1 page is not baked
}

}  // namespace
