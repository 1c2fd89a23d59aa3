// The renderer's shutdown gives the loaded map's GPU objects back before the
// window closes, so the render state can go at exit without the graphics API.
#include <gtest/gtest.h>
#include <glad/gl.h>

#include <cstdlib>
#include <memory>

#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_map.h"
#include "tests/raylib/display.h"
#include "tests/render/known_map.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

using infra::render_internal::VectorMapRenderState;

TEST(VectorMapReleaseAtShutdown, TheMapsObjectsGoWhileTheWindowIsOpen) {
    // The graphics log of the start goes into a temporary per-user folder.
    zm_atlas_test::TempFolder config;
    setenv("APPDATA", config.path().c_str(), 1);
    ASSERT_TRUE(infra::InitRenderer(320, 240, "vector map", false));
    zm_test::PinLoadedLibraries();
    auto map = std::make_shared<VectorMapRenderState>();
    infra::render_internal::GetRenderState().vectorMap = map;
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    infra::render_internal::PrepareVectorMap(*map, known.doc.map, known.doc.visual);
    ASSERT_NE(map->terrainShader.id, 0u);
    ASSERT_NE(map->daylightTexture.id, 0u);
    ASSERT_TRUE(map->terrainBatch && map->terrainBatch->geometryReady);
    const std::weak_ptr<infra::render_internal::TerrainBatchState> batch = map->terrainBatch;

    infra::ShutdownRenderer();
    EXPECT_FALSE(IsWindowReady());
    EXPECT_EQ(map->terrainShader.id, 0u);
    EXPECT_EQ(map->daylightTexture.id, 0u);
    EXPECT_TRUE(batch.expired());
    EXPECT_FALSE(map->daylightGpu);
    infra::render_internal::GetRenderState().vectorMap.reset();
}

}  // namespace
