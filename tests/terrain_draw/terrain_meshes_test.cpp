/*
 * Checks how the rim and material-band vertices of a prepared map end up in GPU meshes, draw
 * chunks and rebuild counters. Each test prepares a map through the shared fixture and then
 * compares the CPU vertex lists kept in the state with the mesh arrays built from them. Those
 * arrays are flat, so a vertex is found by its index times the number of components. Preparing
 * twice without a release tests what is rebuilt; releasing first makes each case start afresh.
 */
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using TerrainMeshes = TerrainWindowTest;
using render_fixtures::KnownMap;

TEST_F(TerrainMeshes, RimMeshHasOneVertexPerRimVertexAndOneDrawChunkPerChunk) {
    Prepare(render_fixtures::BuildKnownMap().doc);
    const size_t n = state.rimVertices.size();
    ASSERT_GT(n, 0u);
    EXPECT_EQ(state.rimMesh.vertexCount, static_cast<int>(n));
    EXPECT_EQ(state.rimMesh.triangleCount, static_cast<int>(n / 3));
    EXPECT_NE(state.rimMesh.vaoId, 0u);
    ASSERT_EQ(state.rimDrawChunks.size(), state.rimChunks.size());
    for (size_t i = 0; i < state.rimChunks.size(); ++i) {
        // Chunks of the rim band go to layer 1 and the others to layer 0.
        EXPECT_EQ(state.rimDrawChunks[i].layer, state.rimChunks[i].rimBand ? 1 : 0);
        EXPECT_EQ(state.rimDrawChunks[i].first, static_cast<int32_t>(state.rimChunks[i].first));
        EXPECT_TRUE(state.rimDrawChunks[i].tiled);
        EXPECT_TRUE(state.rimDrawChunks[i].material.empty());
    }
    // Vertex 1 is used because at vertex 0 a wrong stride would go unnoticed. Its colour starts at
    // byte 4 with red from the top byte and ends at byte 7 with alpha, its texcoord starts at 2,
    // and normals[5] is its z.
    const auto& v = state.rimVertices[1];
    EXPECT_EQ(state.rimMesh.colors[4], static_cast<unsigned char>(v.color >> 24));
    EXPECT_EQ(state.rimMesh.colors[7], static_cast<unsigned char>(v.color));
    EXPECT_EQ(state.rimMesh.texcoords[2], v.inset);
    EXPECT_EQ(state.rimMesh.normals[5], v.miterNormal);
    EXPECT_EQ(state.rimMesh.tangents, nullptr);
}

TEST_F(TerrainMeshes, DisabledRimsAndNoBandMaterialGiveEmptyMeshesThatStillCountAGeneration) {
    application::MapDocument doc = render_fixtures::BuildKnownMap().doc;
    doc.visual.rimStyle.enabled = false;
    // Rims and bands are separate meshes, so both sources have to be switched off: the style for
    // the rims and the material of each shape for the bands.
    for (application::ShapeAppearance& look : doc.visual.appearances) look.material.enabled = false;
    Prepare(doc);
    EXPECT_EQ(state.rimMesh.vertexCount, 0);
    EXPECT_EQ(state.rimMesh.vaoId, 0u);
    EXPECT_TRUE(state.rimDrawChunks.empty());
    // The counter rises although no mesh was made. Coverage signatures depend on this generation,
    // so a map whose rims have vanished still gets a new one.
    EXPECT_EQ(state.rimMeshGeneration, 1);
    EXPECT_EQ(state.materialMesh.vaoId, 0u);
    EXPECT_TRUE(state.materialDrawChunks.empty());
    EXPECT_EQ(state.materialMeshGeneration, 1);
}

TEST_F(TerrainMeshes, ABandWithItsOwnImageKeepsTheMaterialColourAndItsAlongCoordinate) {
    const KnownMap known = render_fixtures::BuildKnownMap();
    Prepare(known.doc);
    ASSERT_FALSE(state.materialDrawChunks.empty());
    for (const auto& chunk : state.materialDrawChunks) {
        EXPECT_EQ(chunk.material, "band");
        EXPECT_TRUE(chunk.tiled);
        // Bands are marked with layer -1, which keeps them apart from the rim chunks' 0 and 1.
        EXPECT_EQ(chunk.layer, -1);
    }
    const uint32_t colour = known.doc.visual.appearances[known.platform].material.color;
    for (size_t k = 0; k < state.materialVertices.size(); ++k) {
        // ASSERT rather than EXPECT, so a wrong layout stops at the first bad vertex and does not
        // report each one.
        ASSERT_EQ(state.materialMesh.colors[k * 4], static_cast<unsigned char>(colour >> 24));
        ASSERT_EQ(state.materialMesh.texcoords2[k * 2], state.materialVertices[k].edgeAlong);
        ASSERT_EQ(state.materialMesh.texcoords2[k * 2 + 1], 0.0f);
        ASSERT_EQ(state.materialMesh.tangents[k * 4 + 2], 0.0f);
    }
}

// A band that shows the surface image maps each vertex into the surface:
// across a 256-unit non-tiled shape u runs from 0 to 1; a missing image
// counts as 128 pixels; a scale of 0 becomes 0.01.
TEST_F(TerrainMeshes, SurfaceBandsCarryTheirShapesSurfaceCoordinates) {
    struct Case {
        const char* name;
        bool tiled;
        float scale;
        float expectedUPerUnit;
    };
    // The box is 256 wide, so u at its right edge is 1 for the non-tiled case, 256 / 128 = 2 for
    // the tiled one, and 256 / 1.28 = 200 for scale 0, which without the lower limit would divide
    // by zero.
    const Case cases[] = {
        {"non-tiled spans the bounds", false, 1.0f, 1.0f / 256.0f},
        {"tiled missing image is 128 pixels", true, 1.0f, 1.0f / 128.0f},
        {"scale 0 becomes 0.01", true, 0.0f, 1.0f / (0.01f * 128.0f)},
    };
    for (const Case& c : cases) {
        application::MapDocument doc = map_fixtures::VectorDocument();
        application::ShapeAppearance look;
        look.material.enabled = true;
        look.material.kind = 0;
        look.material.edgeDepth = 10.0f;
        look.surface.asset = "absent";
        // The enabled flag decides between tiling and stretching over the bounds.
        look.surface.enabled = c.tiled;
        look.surface.scale = {c.scale, 1.0f};
        ASSERT_TRUE(doc.AddShape(map_fixtures::Box(100.0f, 100.0f, 256.0f, 64.0f, 1), look));
        // The state lives through the whole loop, so the previous case is released to keep its
        // meshes and counters out of this one.
        infra::render_internal::UnloadVectorMap(state);
        Prepare(doc);
        ASSERT_GT(state.materialVertices.size(), 0u) << c.name;
        for (size_t k = 0; k < state.materialVertices.size(); ++k) {
            // The box starts at x = 100, which is where u is 0, so that offset is taken off first.
            const float u = (state.materialVertices[k].position.x - 100.0f) * c.expectedUPerUnit;
            ASSERT_NEAR(state.materialMesh.texcoords2[k * 2], u, 1e-3f) << c.name;
        }
        EXPECT_EQ(state.materialDrawChunks[0].material, "absent") << c.name;
        EXPECT_EQ(state.materialDrawChunks[0].tiled, c.tiled) << c.name;
    }
}

TEST_F(TerrainMeshes, OnlyAChangedRimWidthRebuildsTheBands) {
    application::MapDocument doc = render_fixtures::BuildKnownMap().doc;
    Prepare(doc);
    // Remembered instead of assumed, as the checks are about the increase and not the total.
    const int builds = state.materialBuilds;
    doc.visual.rimStyle.noHookColor = 0x112233FFu;
    Prepare(doc);
    EXPECT_EQ(state.materialBuilds, builds);
    // Unlike the colour, the width makes the bands be built again, once. The step relies on 2.5
    // differing from the known map's width.
    doc.visual.rimStyle.width = 2.5f;
    Prepare(doc);
    EXPECT_EQ(state.materialBuilds, builds + 1);
}

}  // namespace
}  // namespace terrain_draw
