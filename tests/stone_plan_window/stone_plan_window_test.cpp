/*
 * Tests how a vector map plans its stone faces into pages, keeps a texture cache in step with that
 * plan and draws the baked pages. The tests build small maps of rectangles, pass them to the
 * planning or the full map preparation, and check the descriptors, chunks and cache in the shared
 * render state. The drawing test follows the whole path from shape to page keys, stored bakes,
 * textures and pixels. The fixture sets the bake folder before a cache exists and releases the
 * state while the window is still open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include "application/map_document.h"
#include "core/map_shape.h"
#include "infra/content/stone_bake_store.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/stone_materials.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/render/terrain/vector_map.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"

namespace {

namespace fs = std::filesystem;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StonePageKey;
using infra::render_internal::StoneTextureCache;
using infra::render_internal::VectorMapRenderState;

// One rectangle in world units, stone-faced by default: the tests expect pages for kind 1 and none
// for kinds 0 and 2. Rectangles that differ only in seed get different pages.
struct Placed {
    float x, y, w, h;
    uint8_t kind = 1;
    uint32_t seed = 1;
};

// Adds one shape and one appearance per rectangle in the same order, so an index means the same
// rectangle in both lists. The tests rely on this when they pair shapes[0] with Shape(0).
application::MapDocument Document(const std::vector<Placed>& shapes) {
    application::MapDocument doc;
    doc.map.vectorMode = true;
    for (const Placed& p : shapes) {
        core::MapShape shape;
        shape.type = 1;
        shape.points = {{p.x, p.y}, {p.x + p.w, p.y}, {p.x + p.w, p.y + p.h}, {p.x, p.y + p.h}};
        EXPECT_TRUE(core::PrepareShape(shape));
        doc.map.shapes.push_back(shape);
        application::ShapeAppearance look;
        look.material.kind = p.kind;
        look.material.enabled = true;
        look.material.cellSize = 32.0f;
        look.material.seed = p.seed;
        doc.visual.appearances.push_back(look);
    }
    return doc;
}

// A window, a vector map state released before it closes, and a bake folder
// of the test's own.
class StoneWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs and neighbouring tests out of each other's
        // bakes.
        folder_ = fs::temp_directory_path() /
                  ("zm_stone_window_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        setenv("LOCALAPPDATA", folder_.c_str(), 1);
        zm_test::WindowTest::SetUp();
    }
    void TearDown() override {
        // GPU textures can only be deleted while the window's GL context exists. The folder goes
        // last, after the state that uses it.
        infra::render_internal::UnloadVectorMap(state);
        zm_test::WindowTest::TearDown();
        unsetenv("LOCALAPPDATA");
        fs::remove_all(folder_);
    }

    fs::path folder_;
    VectorMapRenderState state;
};

TEST_F(StoneWindow, PlanningMakesKeepsAndDropsTheMapsCache) {
    const application::MapDocument filled = Document({{0, 0, 600, 300, 2}});
    infra::render_internal::PrepareStoneMaterials(state, filled.map, filled.visual);
    EXPECT_EQ(state.visualState.stoneTextures, nullptr);
    // A cache put in by hand shows that planning also removes one the map has no use for.
    state.visualState.stoneTextures = std::make_shared<StoneTextureCache>(StoneCacheMode::Streaming);
    infra::render_internal::PrepareStoneMaterials(state, filled.map, filled.visual);
    EXPECT_EQ(state.visualState.stoneTextures, nullptr);

    // The first stone shape: a cache prepared on the whole arena at once.
    const application::MapDocument stone = Document({{0, 0, 600, 300}});
    infra::render_internal::PrepareStoneMaterials(state, stone.map, stone.visual);
    ASSERT_NE(state.visualState.stoneTextures, nullptr);
    std::shared_ptr<StoneTextureCache> cache = state.visualState.stoneTextures;
    EXPECT_EQ(cache->Mode(), StoneCacheMode::Prepared);
    EXPECT_EQ(cache->FixedLevel(), 0);
    const std::set<uint64_t> planned = cache->SessionKeys();
    EXPECT_EQ(planned, (std::set<uint64_t>(state.stoneDescriptors[0].pageKeys.begin(),
                                           state.stoneDescriptors[0].pageKeys.end())));

    // During an arena preparation a rebuild only drops the pages the map lost.
    infra::render_internal::BeginStonePreparation(state);
    ASSERT_EQ(cache->Mode(), StoneCacheMode::Preparation);
    const uint64_t old = *planned.begin();
    cache->Submit(old, infra::render_internal::StoneInput(stone.map.shapes[0], stone.visual.Shape(0), stone.visual,
                                                          nullptr, cache.get()));
    ASSERT_TRUE(cache->PageStatus(old).present);
    // Same outline, other seed: the shape stays but its pages change, so the page submitted above
    // no longer belongs to the map.
    const application::MapDocument other = Document({{0, 0, 600, 300, 1, 2}});
    infra::render_internal::PrepareStoneMaterials(state, other.map, other.visual);
    EXPECT_EQ(state.visualState.stoneTextures, cache);
    EXPECT_EQ(cache->Mode(), StoneCacheMode::Preparation);
    // The session keeps the keys it was planned with although the new map has others; only the
    // stale page is forgotten.
    EXPECT_EQ(cache->SessionKeys(), planned);
    EXPECT_FALSE(cache->PageStatus(old).present);

    infra::render_internal::PrepareStoneMaterials(state, filled.map, filled.visual);
    EXPECT_EQ(state.visualState.stoneTextures, nullptr);
}

TEST_F(StoneWindow, APreparationOfAnArenaWithoutStoneMakesNoCache) {
    infra::render_internal::BeginStonePreparation(state);
    EXPECT_EQ(state.visualState.stoneTextures, nullptr);
    // A map with stone gets a cache in preparation mode on the plan.
    const application::MapDocument stone = Document({{0, 0, 1300, 600}});
    infra::render_internal::PrepareStoneDescriptors(state, stone.map, stone.visual);
    infra::render_internal::BeginStonePreparation(state);
    ASSERT_NE(state.visualState.stoneTextures, nullptr);
    EXPECT_EQ(state.visualState.stoneTextures->Mode(), StoneCacheMode::Preparation);
    // Pages span up to 512 world units: 1300 units need 3 columns and 600 need 2 rows, which makes
    // 6 pages with 6 different keys.
    EXPECT_EQ(state.visualState.stoneTextures->SessionKeys().size(), 6u);
    EXPECT_EQ(state.visualState.stoneTextures->SessionText(), "");
}

// Reads an RGBA texel, moving coordinates outside the image to the nearest edge: x = -1 reads
// column 0. This matches the clamp-to-edge wrapping of the page textures, so samples at a page
// border get the neighbours the GPU used.
Color Texel(const application::StoneImage& image, int x, int y) {
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

// A 1,024 x 600 stone rectangle, its pages baked and uploaded, drawn at one
// world unit a pixel through the split pieces and their page textures.
TEST_F(StoneWindow, TheSplitPiecesShowTheirBakedPages) {
    constexpr float kLeft = 40.0f, kTop = 30.0f;
    // The rectangle covers x 40 to 1064 and y 30 to 630, so a margin for the background checks is
    // left on every side.
    constexpr int kTargetWidth = 1100, kTargetHeight = 680;
    const application::MapDocument doc = Document({{kLeft, kTop, 1024, 600}});
    infra::render_internal::PrepareVectorMap(state, doc.map, doc.visual);
    ASSERT_NE(state.visualState.stoneTextures, nullptr);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    ASSERT_EQ(cache.FixedLevel(), 0);
    const infra::render_internal::StoneDescriptor& descriptor = state.stoneDescriptors[0];
    ASSERT_EQ(descriptor.pageKeys.size(), 4u);

    // The pieces in the fill mesh, by page.
    std::vector<const infra::render_internal::VectorMapChunk*> pieces;
    for (const auto& chunk : state.fillChunks) {
        if (chunk.stonePage >= 0) pieces.push_back(&chunk);
    }
    ASSERT_EQ(pieces.size(), 4u);
    ASSERT_EQ(state.terrainStonePieces.size(), 4u);

    // Lookups request the pages; polling uploads one at a time.
    const auto allUploaded = [&] {
        for (const uint64_t key : descriptor.pageKeys) {
            if (!cache.PageStatus(key).uploaded) return false;
        }
        return true;
    };
    // Pages are baked by workers, so the loop has to wait. 60,000 rounds of at least 5 ms allow
    // five minutes before the assertion below fails.
    for (int i = 0; i < 60000 && !allUploaded(); ++i) {
        for (const auto* chunk : pieces) {
            infra::render_internal::TerrainStoneTextures(state, chunk->batchShape, chunk->stonePage, 0, nullptr);
        }
        cache.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(allUploaded());
    for (const uint64_t key : descriptor.pageKeys) EXPECT_EQ(cache.PageStatus(key).error, "");

    RenderTexture2D target = LoadRenderTexture(kTargetWidth, kTargetHeight);
    ASSERT_NE(target.id, 0u);
    BeginTextureMode(target);
    ClearBackground(BLACK);
    // The triangles are sent as they lie in the mesh; with culling on, those of one winding would
    // vanish.
    rlDisableBackfaceCulling();
    const Mesh& mesh = state.fillMesh;
    ASSERT_NE(mesh.vertices, nullptr);
    for (const auto* chunk : pieces) {
        const infra::render_internal::StoneTextures textures =
            infra::render_internal::TerrainStoneTextures(state, chunk->batchShape, chunk->stonePage, 0, nullptr);
        // The placeholder is a single texel, so a greater width shows that a real page came back.
        ASSERT_GT(textures.color.width, 1);
        // A new primitive mode opens a draw of the default texture, so the
        // page texture is set after it; each piece starts a batch of its own,
        // so no alignment padding falls between its triangles.
        rlDrawRenderBatchActive();
        rlBegin(RL_TRIANGLES);
        rlSetTexture(textures.color.id);
        // The range counts vertices, not triangles: vertex v has its two texture coordinates from
        // v * 2 and its three position values from v * 3. The white vertex colour leaves the texel
        // colours as they are.
        for (int v = chunk->first; v < chunk->first + chunk->count; ++v) {
            rlColor4ub(255, 255, 255, 255);
            rlTexCoord2f(mesh.texcoords[v * 2], mesh.texcoords[v * 2 + 1]);
            rlVertex2f(mesh.vertices[v * 3], mesh.vertices[v * 3 + 1]);
        }
        rlEnd();
        rlSetTexture(0);
        rlDrawRenderBatchActive();
    }
    rlDrawRenderBatchActive();
    rlEnableBackfaceCulling();
    EndTextureMode();
    Image shot = LoadImageFromTexture(target.texture);
    // OpenGL keeps the target's bottom row first; after the flip, pixel (x, y) covers the world
    // unit at (x, y).
    ImageFlipVertical(&shot);
    UnloadRenderTexture(target);

    // The bakes as the workers stored them.
    const infra::content::StoneBakeStore store{folder_ / "zelmoran" / "cache" / "terrain"};
    // Rebuilds the request of a baked page. The store looks a bake up by a key derived from the
    // request, so the interior field, level and page must be filled in as they were for the bake.
    const auto bakeOf = [&](int page) {
        application::StoneRequest request = infra::render_internal::StoneInput(
            doc.map.shapes[0], doc.visual.Shape(0), doc.visual, descriptor.footprint, nullptr);
        request.interiorField = descriptor.interiorField;
        request.level = 0;
        request.pageIndex = page;
        return store.Get(store.Key(request));
    };
    // Two points for each of the four pages. (552, 542) is the first pixel past both seams: its
    // centre lies 512.5 units from the left and top edges, so column and row are 1 and the page is
    // 3.
    const std::vector<std::pair<int, int>> inside = {{100, 100}, {500, 300}, {700, 120}, {1000, 500},
                                                     {300, 600}, {800, 590}, {552, 542}, {60, 620}};
    for (const auto& [px, py] : inside) {
        const float wx = px + 0.5f, wy = py + 0.5f;
        const int column = static_cast<int>((wx - kLeft) / 512.0f);
        const int row = static_cast<int>((wy - kTop) / 512.0f);
        const int page = column + 2 * row;
        const application::StoneBake bake = bakeOf(page);
        ASSERT_TRUE(bake.ok) << page;
        const application::StonePage rect = application::PageStone(descriptor.layout, page, 0);
        ASSERT_EQ(bake.color.width, rect.width);
        // Texel centres lie at half positions, so 0.5 comes off before rounding down to the first
        // neighbour: a point 10.0 texels into the page becomes 9.5 and lies between texels 9 and
        // 10.
        const float tx = (wx - rect.worldX) / rect.worldWidth * static_cast<float>(rect.width) - 0.5f;
        const float ty = (wy - rect.worldY) / rect.worldHeight * static_cast<float>(rect.height) - 0.5f;
        const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
        const Color drawn = zm_test::PixelAt(shot, px, py);
        EXPECT_FALSE(drawn.r == 22 && drawn.g == 30 && drawn.b == 58) << px << "," << py;
        const Color texels[4] = {Texel(bake.color, x0, y0), Texel(bake.color, x0 + 1, y0),
                                 Texel(bake.color, x0, y0 + 1), Texel(bake.color, x0 + 1, y0 + 1)};
        // Opaque texels come through blending unchanged, so the black background cannot have
        // darkened the drawn colour.
        for (const Color& t : texels) ASSERT_EQ(t.a, 255) << px << "," << py;
        // Linear filtering mixes the four texels, so a channel has to end between their smallest
        // and largest value, with 2 to spare for rounding. Texels of 80, 84, 88 and 90 accept 78
        // to 92.
        const auto within = [&](unsigned char Color::*channel) {
            int lo = 255, hi = 0;
            for (const Color& t : texels) {
                lo = std::min<int>(lo, t.*channel);
                hi = std::max<int>(hi, t.*channel);
            }
            return drawn.*channel >= lo - 2 && drawn.*channel <= hi + 2;
        };
        EXPECT_TRUE(within(&Color::r) && within(&Color::g) && within(&Color::b))
            << px << "," << py << " drew " << int(drawn.r) << " " << int(drawn.g) << " " << int(drawn.b)
            << " texels from " << int(texels[0].r) << " " << int(texels[0].g) << " " << int(texels[0].b);
    }
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{10, 10}, {1080, 300}, {500, 660}, {20, 640}}) {
        const Color drawn = zm_test::PixelAt(shot, px, py);
        EXPECT_TRUE(zm_test::ColorNear(drawn, BLACK, 0)) << px << "," << py;
    }

    // The terrain drawing takes the same pages: lit and shaded, its picture
    // still follows the pages' joints and blocks.
    const auto terrainCorrelation = [&] {
        RenderTexture2D scene = LoadRenderTexture(kTargetWidth, kTargetHeight);
        BeginTextureMode(scene);
        ClearBackground(BLACK);
        Camera2D camera{};
        // A zeroed camera has zoom 0; zoom 1 without an offset keeps one world unit a pixel, so
        // both pictures line up.
        camera.zoom = 1.0f;
        infra::render_internal::DrawVectorGeometry(state, camera, {0, 0, float(kTargetWidth), float(kTargetHeight)},
                                                   infra::render_internal::PointLightData{}, nullptr, nullptr, false,
                                                   false, false, false);
        EndTextureMode();
        Image terrain = LoadImageFromTexture(scene.texture);
        ImageFlipVertical(&terrain);
        UnloadRenderTexture(scene);
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(terrain, 10, 10), BLACK, 0));
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        int n = 0;
        // 83 rows of 92 samples, all inside the rectangle, so the black margin both pictures share
        // cannot raise the correlation.
        for (int py = 40; py < 620; py += 7) {
            for (int px = 50; px < 1055; px += 11) {
                const Color a = zm_test::PixelAt(shot, px, py);
                const Color b = zm_test::PixelAt(terrain, px, py);
                const double x = a.r + a.g + a.b, y = b.r + b.g + b.b;
                sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
                ++n;
            }
        }
        UnloadImage(terrain);
        const double covariance = sxy / n - sx / n * sy / n;
        return covariance / std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
    };
    // The placeholder alone gives about 0.1, the pages about 0.6.
    EXPECT_GT(terrainCorrelation(), 0.4);

    // At level 1 one texture covers all four pages; each piece shows its part.
    const uint64_t coarse = StonePageKey(descriptor, 0, 1);
    for (int page = 1; page < 4; ++page) ASSERT_EQ(StonePageKey(descriptor, page, 1), coarse);
    // The session now asks for the single coarse key at level 1. Looking up piece 0 below is
    // enough to request it, since the four pages share that key.
    cache.PrepareSession({coarse}, 1, "");
    cache.UsePreparedResources();
    for (int i = 0; i < 60000 && !cache.PageStatus(coarse).uploaded; ++i) {
        infra::render_internal::TerrainStoneTextures(state, 0, 0, 0, nullptr);
        cache.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(cache.PageStatus(coarse).uploaded);
    // Still measured against the level 0 picture, which is why shot is released only after this.
    EXPECT_GT(terrainCorrelation(), 0.4);
    UnloadImage(shot);
}

}  // namespace

// A surface image edited in place (same name and size, other bytes) leaves
// the fill as it was but gives the stone other pages: a new copy of the map
// must take them up even though its fill is not rebuilt.
TEST_F(StoneWindow, ANewCopyOfTheMapWithOtherImageBytesTakesItsNewPages) {
    // The image is 2 x 2 RGBA pixels, 16 bytes of one shade. Id, name and size stay the same, so
    // two documents differ only in the shade.
    const auto withImage = [](uint8_t shade) {
        application::MapDocument doc = Document({{0, 0, 600, 300}});
        application::MapAsset asset;
        asset.id = asset.name = "rock";
        asset.width = asset.height = 2;
        asset.data = std::make_shared<const std::vector<uint8_t>>(16, shade);
        doc.visual.assets.push_back(asset);
        doc.visual.appearances[0].surface.asset = "rock";
        return doc;
    };
    const application::MapDocument first = withImage(10);
    infra::render_internal::PrepareVectorMap(state, first.map, first.visual);
    const uint64_t firstKey = state.stoneDescriptors.at(0).shapeKey;
    const int fills = state.fillGeneration;

    application::MapDocument second = withImage(200);
    second.map.revision = first.map.revision + 1;
    infra::render_internal::PrepareVectorMap(state, second.map, second.visual);
    EXPECT_EQ(state.fillGeneration, fills);
    // A state without history shows what the second map's plan has to be; the reused state must
    // reach the same keys, in its descriptors and in its cache's session.
    VectorMapRenderState fresh;
    infra::render_internal::PrepareStoneDescriptors(fresh, second.map, second.visual);
    EXPECT_NE(fresh.stoneDescriptors.at(0).shapeKey, firstKey);
    EXPECT_EQ(state.stoneDescriptors.at(0).shapeKey, fresh.stoneDescriptors.at(0).shapeKey);
    ASSERT_NE(state.visualState.stoneTextures, nullptr);
    const std::set<uint64_t> keys = state.visualState.stoneTextures->SessionKeys();
    EXPECT_EQ(keys.count(fresh.stoneDescriptors.at(0).pageKeys.at(0)), 1u);
}

// The stone of a stone-faced shape is drawn to its edge: only the other
// shape gets a rim.
TEST_F(StoneWindow, AStoneFacedShapeGetsNoRim) {
    const application::MapDocument doc = Document({{0, 0, 600, 300}, {1000, 0, 300, 300, 0}});
    infra::render_internal::PrepareVectorMap(state, doc.map, doc.visual);
    ASSERT_EQ(state.stoneDescriptors.size(), 2u);
    // Descriptors are kept one per shape, so their indices match the map's; 0 columns means a
    // shape without stone.
    ASSERT_GT(state.stoneDescriptors[0].layout.columns, 0);
    ASSERT_EQ(state.stoneDescriptors[1].layout.columns, 0);
    EXPECT_EQ(state.rimExcluded, (std::vector<int32_t>{0}));
    ASSERT_FALSE(state.rimDrawChunks.empty());
    for (const auto& chunk : state.rimDrawChunks) {
        EXPECT_EQ(chunk.shapes, (std::vector<int32_t>{1}));
        // Shape 1 begins at x = 1000 and shape 0 ends at 600, so 10 units leave room for a rim
        // reaching outside its shape and still rule out shape 0.
        EXPECT_GE(chunk.bounds.minX, 990.0f);
    }
}
