#include <gtest/gtest.h>

#include <limits>

#include "infra/render/terrain/terrain_coverage.h"

namespace {

using infra::render_internal::CoverageSignature;
using infra::render_internal::ExpandedBounds;
using infra::render_internal::PixelRect;
using infra::render_internal::TerrainCoverageArea;
using infra::render_internal::VectorMapChunk;
using infra::render_internal::VectorMapRenderState;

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
    const VectorMapRenderState bad = StateWith({ChunkAt({100, 50, 200, 80}), ChunkAt({9000, 9000, nan, 9100})});
    EXPECT_EQ(TerrainCoverageArea(bad, Rectangle{0, 0, 256, 256}, 256), whole);
    const VectorMapRenderState reversed = StateWith({ChunkAt({9000, 9000, 8000, 9100})});
    EXPECT_EQ(TerrainCoverageArea(reversed, Rectangle{0, 0, 256, 256}, 256), whole);
}

TEST(TerrainCoverage, TheSignatureFollowsWhatTheAreaShowsOnly) {
    VectorMapRenderState state = StateWith({ChunkAt({100, 50, 200, 80}, 0, "stone"), ChunkAt({900, 900, 950, 950}, 1, "band")});
    state.visualState.images["stone"].texture.id = 7;
    state.visualState.images["band"].texture.id = 8;
    const Rectangle area{0, 0, 256, 256};
    const uint64_t base = CoverageSignature(state, area, true).signature;
    EXPECT_TRUE(CoverageSignature(state, area, true).complete);

    VectorMapRenderState outside = StateWith(state.fillChunks);
    outside.visualState = state.visualState;
    outside.fillChunks[1].bounds = {1000, 1000, 1100, 1100};
    outside.visualState.images["band"].texture.id = 9;
    EXPECT_EQ(CoverageSignature(outside, area, true).signature, base);

    VectorMapRenderState retextured = StateWith(state.fillChunks);
    retextured.visualState = state.visualState;
    retextured.visualState.images["stone"].texture.id = 10;
    EXPECT_NE(CoverageSignature(retextured, area, true).signature, base);

    VectorMapRenderState rebuilt = StateWith(state.fillChunks);
    rebuilt.visualState = state.visualState;
    rebuilt.rimMeshGeneration = 1;
    EXPECT_NE(CoverageSignature(rebuilt, area, true).signature, base);
}

}  // namespace
