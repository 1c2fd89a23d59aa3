/*
 * Checks that releasing a vector map deletes its GPU objects, returns the state to its defaults
 * and can be repeated, and that dropping the drawing chunks first flushes raylib's waiting batch.
 * The first test prepares and draws a map, notes the object ids, releases, and asks OpenGL whether
 * those ids still name anything. The second needs no map and reads a pixel back in the middle of a
 * frame. The fixture releases the state once more after each test.
 */
#include <glad/gl.h>

#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_geometry.h"
#include "raylib_core/rlgl.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::UnloadVectorMap;

class VectorMapRelease : public TerrainWindowTest {};

TEST_F(VectorMapRelease, EveryGpuObjectOfTheMapGoesAndASecondReleaseFindsNone) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    Prepare(known.doc);
    BeginDrawing();
    const Rectangle view{0, 0, kWidth, kHeight};
    // A frame is drawn so that the release is tried on a state that has been in use. The draw
    // count checked below shows that the terrain batch really took part.
    infra::render_internal::DrawVectorMap(state, Camera2D{{0, 0}, {0, 0}, 0.0f, 1.0f}, view,
                                          infra::render_internal::PointLightData{}, nullptr, nullptr, true);
    EndDrawing();
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    ASSERT_GT(infra::render_internal::ReadTerrainBatchStats(state).draws, 0u);
    ASSERT_NE(state.daylightTexture.id, 0u);
    // The ids are copied now because the release clears the state that holds them.
    const unsigned batchBuffer = state.terrainBatch->vertexBuffer;
    const unsigned batchProgram = state.terrainBatch->drawProgram.shader.id;
    const unsigned coverageProgram = state.terrainBatch->coverageProgram.shader.id;
    const unsigned daylight = state.daylightTexture.id;
    const unsigned terrainProgram = state.terrainShader.id;
    const unsigned fillBuffer = state.fillMesh.vboId[0];
    const unsigned image = state.visualState.images.at("stone").texture.id;
    // A weak pointer watches the object without owning it. A shared one would keep it alive, and
    // the expiry check after the release could not succeed.
    const std::weak_ptr<infra::render_internal::TerrainDaylightGpu> daylightGpu = state.daylightGpu;
    ASSERT_FALSE(daylightGpu.expired());

    UnloadVectorMap(state);
    EXPECT_FALSE(glIsBuffer(batchBuffer));
    // OpenGL goes on reporting a deleted program as existing while it is still the current one, so
    // these checks also need the release to leave none of them in use.
    EXPECT_FALSE(glIsProgram(batchProgram));
    EXPECT_FALSE(glIsProgram(coverageProgram));
    EXPECT_FALSE(glIsProgram(terrainProgram));
    EXPECT_FALSE(glIsTexture(daylight));
    EXPECT_FALSE(glIsBuffer(fillBuffer));
    EXPECT_FALSE(glIsTexture(image));
    EXPECT_TRUE(daylightGpu.expired());

    // The expected values come from a newly constructed state, so the test keeps up if a default
    // changes.
    const infra::render_internal::VectorMapRenderState fresh;
    EXPECT_FALSE(state.terrainBatch);
    EXPECT_FALSE(state.daylightGpu);
    EXPECT_EQ(state.daylight.columns, fresh.daylight.columns);
    EXPECT_EQ(state.daylightRevision, fresh.daylightRevision);
    EXPECT_EQ(state.fillGeneration, fresh.fillGeneration);
    EXPECT_EQ(state.contentSignature, fresh.contentSignature);
    EXPECT_TRUE(state.fillChunks.empty());
    EXPECT_TRUE(state.useTerrainBatch);

    // A new object may take a freed id; the second release must leave it be.
    const unsigned texture = rlLoadTexture(nullptr, 4, 4, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    UnloadVectorMap(state);
    EXPECT_TRUE(glIsTexture(texture));
    rlUnloadTexture(texture);

    // The next preparation builds everything again.
    Prepare(known.doc);
    EXPECT_NE(state.terrainShader.id, 0u);
    EXPECT_NE(state.daylightTexture.id, 0u);
    // Preparation alone makes the batch geometry ready again; no frame has been drawn since the
    // release.
    EXPECT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
}

// Commands that still wait in raylib's batch go out before the drawing
// chunks they may come from are dropped.
TEST_F(VectorMapRelease, DroppingTheDrawingChunksFlushesTheWaitingBatch) {
    // An empty chunk state is enough here: the release needs something to drop, and its pointer
    // must be null afterwards.
    state.visualState.drawingChunks = std::make_shared<infra::render_internal::DrawingChunkState>();
    BeginDrawing();
    ClearBackground(BLACK);
    DrawRectangle(10, 10, 20, 20, RED);  // waits in the batch
    infra::render_internal::UnloadDrawingMeshes(state.visualState);
    unsigned char pixel[4] = {};
    // The pixel is read before EndDrawing because that call flushes the batch itself and would
    // hide a missing flush. OpenGL counts rows from the bottom, so kHeight - 20 is row 19 from the
    // top, inside the rectangle's rows 10 to 29.
    glReadPixels(20, kHeight - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EndDrawing();
    EXPECT_FALSE(state.visualState.drawingChunks);
    const Color red = RED;
    EXPECT_EQ(pixel[0], red.r) << "the rectangle never reached the screen";
    EXPECT_EQ(pixel[1], red.g);
    EXPECT_EQ(pixel[2], red.b);
}

}  // namespace
}  // namespace terrain_draw
