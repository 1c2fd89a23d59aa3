/*
 * Checks that the batched terrain drawing gives the same pixels as the chunk-by-chunk path, and
 * that it steps back to that path where it cannot draw. Most tests prepare a map into the
 * fixture's state, draw one view with the batch switched on and then off, and compare the two
 * captures. As a declined batch also yields equal pictures, the tests read the batch's running
 * draw counter around a draw to learn which path was taken. Others look into the records, texture
 * arrays, debug marks and upload counts that a draw leaves behind, so there the order of
 * preparing, setting flags and drawing matters. A few test the shader text rewriting and the
 * geometry limits directly.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "infra/render/state/render_debug_state.h"
#include "infra/render/stone/stone_texture_upload.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_geometry.h"
#include "raylib_core/rlgl.h"
#include "tests/stone_cache/stone_cache_fixture.h"
#include "tests/render/typical_map.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::DrawVectorGeometry;
using infra::render_internal::PointLightData;
using infra::render_internal::PrepareTerrainBatch;
using infra::render_internal::ReadTerrainBatchStats;
using infra::render_internal::TerrainBatchStats;
namespace shader = infra::render_internal::terrain_batch_shader;

// The replacement "xaby" itself contains the sought "ab", so a search that started again inside
// inserted text would never finish. Both occurrences in "ab ab" must change, giving "xaby xaby".
// When nothing matches, the exception message ends with the text that was sought, which names the
// shader line that has gone.
TEST(TerrainBatchShader, ReplaceTakesEveryOccurrenceWithoutRescanningAndThrowsOnNone) {
    std::string text = "ab ab";
    shader::Replace(text, "ab", "xaby");
    EXPECT_EQ(text, "xaby xaby");
    try {
        shader::Replace(text, "missing;", "");
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Terrain batch shader source contract changed: missing;");
    }
}

// Texture pairs are numbered from 0, so the draw variant must declare pair 4 and not pair 5, while
// the coverage variant goes up to pair 7. The plain texture0 sampler must be gone from the draw
// variant, because the numbered samplers take its place.
TEST(TerrainBatchShader, TheVariantsDeclareFiveAndEightTexturePairs) {
    const std::string draw = shader::FragmentSource(infra::render_internal::fragmentShaderSource, false);
    const std::string coverage = shader::FragmentSource(infra::render_internal::fragmentShaderSource, true);
    EXPECT_NE(draw.find("uniform sampler2D batchColor4,batchNormal4;"), std::string::npos);
    EXPECT_EQ(draw.find("batchColor5"), std::string::npos);
    EXPECT_NE(coverage.find("uniform sampler2D batchColor7,batchNormal7;"), std::string::npos);
    // Which pass a variant serves is a constant in its text, not a uniform set at draw time, so
    // the two values need two separate programs.
    EXPECT_NE(draw.find("#define coveragePass 0\n"), std::string::npos);
    EXPECT_NE(coverage.find("#define coveragePass 1\n"), std::string::npos);
    EXPECT_EQ(draw.find("uniform sampler2D texture0;"), std::string::npos);
    const std::string vertex = shader::VertexSource();
    EXPECT_NE(vertex.find("layout(location=6) in vec2 batchMeta;"), std::string::npos);
    EXPECT_EQ(vertex.find("flatColor"), std::string::npos);
    EXPECT_EQ(vertex.find("rimFeather"), std::string::npos);
}

// Fixture for the picture comparisons. The base class supplies the window, the state and Prepare;
// this class adds a way to render one view through either path and compare the results.
class TerrainBatch : public TerrainWindowTest {
protected:
    void SetUp() override {
        TerrainWindowTest::SetUp();
        // The map is only built here. Each test prepares the document it needs, since some use
        // their own instead of this one.
        known = render_fixtures::BuildKnownMap();
    }

    // One camera setting for both paths. At zoom 1 the default focus shows x from 0 to 320.
    struct View {
        Vector2 focus{160.0f, 120.0f};
        float zoom = 1.0f;
        bool drawEdges = true;
    };

    // Passes the zoom on untouched, even 0 or NaN, so that the decline tests hand the drawing code
    // the bad value itself.
    static Camera2D CameraOf(const View& v) {
        Camera2D camera{};
        camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera.target = v.focus;
        camera.zoom = v.zoom;
        return camera;
    }

    // World rectangle that the camera shows. With focus x 60 and zoom 2 it starts at 60 - 160 / 2
    // = -20 and is 320 / 2 = 160 wide, so it ends at 140.
    static Rectangle RectOf(const View& v) {
        // A zoom that is zero, negative, infinite or NaN counts as 1 here. Dividing by it would
        // give a rectangle with no usable bounds, and then culling, not the zoom, would decide
        // what is drawn.
        const float zoom = std::isfinite(v.zoom) && v.zoom > 0.0f ? v.zoom : 1.0f;
        return Rectangle{v.focus.x - kWidth * 0.5f / zoom, v.focus.y - kHeight * 0.5f / zoom, kWidth / zoom,
                         kHeight / zoom};
    }

    // Renders one frame to the window by the chosen path and returns the capture, which the caller
    // must unload. The path flag stays in the state afterwards, until the next Draw or Coverage
    // sets it.
    Image Draw(const View& v, bool batch, const PointLightData& lights = PointLightData{}) {
        state.useTerrainBatch = batch;
        BeginDrawing();
        ClearBackground(BLACK);
        DrawVectorGeometry(state, CameraOf(v), RectOf(v), lights, nullptr, nullptr, v.drawEdges, false, true, false);
        // Captured before EndDrawing, because that call swaps the buffers and the back buffer's
        // content can no longer be relied on afterwards.
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    // The coverage pass into a single-channel float target, read back.
    std::vector<float> Coverage(const View& v, bool batch) {
        state.useTerrainBatch = batch;
        // The target is put together by hand because LoadRenderTexture creates an RGBA8 colour
        // texture, which would round the values to 8 bits. The texture fields are filled in too,
        // since BeginTextureMode takes the viewport size from them.
        RenderTexture target{};
        target.id = rlLoadFramebuffer();
        target.texture.id = rlLoadTexture(nullptr, kWidth, kHeight, PIXELFORMAT_UNCOMPRESSED_R32, 1);
        target.texture.width = kWidth;
        target.texture.height = kHeight;
        target.texture.mipmaps = 1;
        target.texture.format = PIXELFORMAT_UNCOMPRESSED_R32;
        rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so
        // does not compile in a function that returns a vector.
        EXPECT_TRUE(rlFramebufferComplete(target.id));
        BeginTextureMode(target);
        ClearBackground(BLANK);
        DrawVectorGeometry(state, CameraOf(v), RectOf(v), PointLightData{}, nullptr, nullptr, true, false, true, true);
        EndTextureMode();
        auto* pixels = static_cast<float*>(rlReadTexturePixels(target.texture.id, kWidth, kHeight,
                                                               PIXELFORMAT_UNCOMPRESSED_R32));
        // Copied out so that the buffer allocated by raylib can be freed at once. The row order
        // does not matter, as both paths are read back the same way.
        std::vector<float> out(pixels, pixels + kWidth * kHeight);
        MemFree(pixels);
        UnloadRenderTexture(target);
        return out;
    }

    // Counts the pixels in which at least one of the four channels differs, with no tolerance. The
    // loop runs over the size of the first image, so the second must be at least as large.
    static int Differing(const Image& a, const Image& b) {
        int count = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const Color p = zm_test::PixelAt(a, x, y);
                const Color q = zm_test::PixelAt(b, x, y);
                count += std::memcmp(&p, &q, sizeof p) != 0 ? 1 : 0;
            }
        }
        return count;
    }

    // Draws through the batch and chunk by chunk; the pixels must agree.
    void ExpectOnePicture(const View& v, const PointLightData& lights, const std::string& what) {
        Image batch = Draw(v, true, lights);
        Image chunks = Draw(v, false, lights);
        EXPECT_EQ(Differing(batch, chunks), 0) << what;
        UnloadImage(batch);
        UnloadImage(chunks);
    }

    // A running total over the life of the state, so a test takes the difference around the draws
    // it is interested in.
    uint64_t Draws() const { return ReadTerrainBatchStats(state).draws; }

    render_fixtures::KnownMap known;
};

TEST_F(TerrainBatch, DrawsThePerChunkPictureInAFewDraws) {
    Prepare(known.doc);
    ASSERT_TRUE(state.terrainBatch);
    // Without ready geometry the batch would decline and the comparisons below would set the
    // per-chunk path against itself.
    ASSERT_TRUE(state.terrainBatch->geometryReady);
    const struct {
        View view;
        const char* what;
    } cases[] = {{View{}, "default view"},
                 {View{{100.0f, 90.0f}, 2.0f, true}, "zoom 2"},
                 {View{{160.0f, 120.0f}, 0.5f, true}, "zoom 0.5"},
                 {View{{160.0f, 120.0f}, 1.0f, false}, "without rims"}};
    for (const auto& c : cases) {
        const uint64_t before = Draws();
        ExpectOnePicture(c.view, PointLightData{}, c.what);
        EXPECT_GT(Draws(), before) << c.what;
        // The difference spans both draws of ExpectOnePicture, so the bound also holds for the
        // per-chunk one, which is expected to add nothing to this counter.
        EXPECT_LE(Draws() - before, 6u) << c.what;  // a record per part at least
    }
    PointLightData lights;
    // Only the first two entries are filled in, matching the count. Their positions and radii of
    // 200 let both lights reach into the default view.
    lights.count = 2;
    lights.positions[0] = {120.0f, 140.0f};
    lights.positions[1] = {250.0f, 30.0f};
    for (int i = 0; i < 2; ++i) {
        lights.radii[i] = 200.0f;
        lights.intensities[i] = 1.5f;
        lights.colors[i] = {1.0f, 0.8f, 0.6f};
        lights.responses[i] = {16.0f, 0.5f};
    }
    ExpectOnePicture(View{}, lights, "two lights");

    const uint64_t before = Draws();
    const std::vector<float> batch = Coverage(View{}, true);
    EXPECT_GT(Draws(), before);
    const std::vector<float> chunks = Coverage(View{}, false);
    ASSERT_EQ(batch.size(), chunks.size());
    // Compares the floats bit by bit, so even a difference in the last place fails.
    EXPECT_EQ(std::memcmp(batch.data(), chunks.data(), batch.size() * sizeof(float)), 0);
    // Two empty targets would also be equal, so the sum makes sure that something was drawn into
    // them.
    float sum = 0.0f;
    for (const float v : batch) sum += v;
    EXPECT_GT(sum, 0.0f);  // the coverage shows terrain
}

// Each case must leave the draw counter where it was, which shows the decline, and must still give
// one picture, which shows that the per-chunk path took over.
TEST_F(TerrainBatch, DeclinesWhatItCannotDrawAndThePerChunkPathDrawsIt) {
    Prepare(known.doc);
    PointLightData many;
    many.count = 17;
    const struct {
        View view;
        const PointLightData* lights;
        int scorches;
        const char* what;
    } cases[] = {{View{{160.0f, 120.0f}, 0.0f, true}, nullptr, 0, "zoom 0"},
                 {View{{160.0f, 120.0f}, std::numeric_limits<float>::quiet_NaN(), true}, nullptr, 0, "zoom NaN"},
                 {View{}, &many, 0, "17 lights"},
                 {View{}, nullptr, 17, "17 scorches"}};
    for (const auto& c : cases) {
        state.scorchCount = c.scorches;
        // The conditional yields a temporary copy in both cases, and binding it to the const
        // reference keeps it alive to the end of the loop body.
        const PointLightData& lights = c.lights != nullptr ? *c.lights : PointLightData{};
        const uint64_t before = Draws();
        ExpectOnePicture(c.view, lights, c.what);
        EXPECT_EQ(Draws(), before) << c.what;
    }
    // Put back to 0 so that the decline expected below can come only from the stone page.
    state.scorchCount = 0;

    // A stone page of a stone material has no stone texture to draw with.
    state.visual.appearances[known.platform].material.kind = 1;
    // Changes the prepared chunks in place, without another Prepare, so the batch has to notice
    // the page when it draws.
    for (infra::render_internal::VectorMapChunk& chunk : state.fillChunks) {
        if (chunk.shape == static_cast<int32_t>(known.platform)) chunk.stonePage = 0;
    }
    const uint64_t before = Draws();
    ExpectOnePicture(View{}, PointLightData{}, "a stone page");
    EXPECT_EQ(Draws(), before);
}

// The boxes start at x = 10, 60 and so on up to 260 and are 40 wide, so all six lie inside the
// default view of 0 to 320. Each has its own image: five fill the slots of the first record, and
// the sixth goes alone into the next one.
TEST_F(TerrainBatch, ASixthColourTextureOpensASecondRecord) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    const Color colours[6] = {RED, GREEN, BLUE, YELLOW, PURPLE, ORANGE};
    for (int i = 0; i < 6; ++i) {
        application::ShapeAppearance look;
        look.surface.asset = "image" + std::to_string(i);
        ASSERT_TRUE(doc.AddShape(map_fixtures::Box(10.0f + 50.0f * i, 100.0f, 40.0f, 40.0f), look));
        doc.visual.assets.push_back(render_fixtures::ImageAsset(look.surface.asset, 8, 8, colours[i]));
    }
    Prepare(doc);
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    ASSERT_EQ(state.fillChunks.size(), 6u);
    // Set after Prepare, because the value found there depends on the machine's renderer, while
    // the record counts below hold for five pairs only.
    state.terrainBatch->oneTexturePerDraw = false;  // records of five pairs, as on a GPU
    ExpectOnePicture(View{}, PointLightData{}, "six images");
    // Two records of fills, then the rims' own.
    EXPECT_EQ(state.terrainBatch->recordsUsed, 3u);
    // Record 0 holds five slots, record 1 is still in part 0, the fills, with the single box left
    // over, and record 2 begins part 1, the rims. Parts do not share a record even where slots are
    // free.
    EXPECT_EQ(state.terrainBatch->records[0].slotCount, 5);
    EXPECT_EQ(state.terrainBatch->records[1].part, 0);
    EXPECT_EQ(state.terrainBatch->records[1].entryCount, 1);
    EXPECT_EQ(state.terrainBatch->records[2].part, 1);
}

// With one texture pair a record (a software rasteriser samples every pair
// a program declares), a fill joins the earlier draw of its texture pair
// past draws whose bounds it does not meet, and keeps its place otherwise;
// either way the per-chunk picture. Three boxes of one image in three cells,
// the middle one without a material and so without the image's normal map:
// the fills come in the order outer, middle, outer.
TEST_F(TerrainBatch, OneTexturePerDrawMovesDrawsOnlyPastDrawsTheyDoNotMeet) {
    const struct {
        float x[3], width[3];
        int fillRecords;
        const char* what;
    } cases[] = {{{0.0f, 600.0f, 1100.0f}, {400.0f, 300.0f, 300.0f}, 2, "apart: the outer boxes in one draw"},
                 {{0.0f, 512.0f, 1024.0f}, {511.5f, 511.5f, 300.0f}, 3, "half a unit apart: in their order"}};
    for (const auto& c : cases) {
        application::MapDocument doc = map_fixtures::VectorDocument();
        for (int i = 0; i < 3; ++i) {
            application::ShapeAppearance look;
            look.surface.asset = "stone";
            look.material.enabled = i != 1;
            ASSERT_TRUE(doc.AddShape(map_fixtures::Box(c.x[i], 100.0f, c.width[i], 40.0f), look));
        }
        doc.visual.assets.push_back(render_fixtures::ImageAsset("stone", 8, 8, ORANGE));
        Prepare(doc);
        ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
        // All boxes lie between two multiples of 512, such as 600 to 900 between 512 and 1024. The
        // record counts mean something only if none of them was merged or split.
        ASSERT_EQ(state.fillChunks.size(), 3u) << c.what;
        state.terrainBatch->oneTexturePerDraw = true;
        // Shows x from 768 - 800 = -32 to 1568, so all three boxes are in view. Edges are off.
        const View view{{768.0f, 120.0f}, 0.2f, false};
        ExpectOnePicture(view, PointLightData{}, c.what);
        // One more batch draw, so that the records read below come from the draw just made.
        UnloadImage(Draw(view, true));
        const infra::render_internal::TerrainBatchState& b = *state.terrainBatch;
        int fills = 0;
        for (uint64_t r = 0; r < b.recordsUsed; ++r) {
            EXPECT_LE(b.records[r].slotCount, 1) << c.what;
            // Counts part 0 alone, because the two boxes with a material can also bring records of
            // other parts.
            fills += b.records[r].part == 0 ? 1 : 0;
        }
        EXPECT_EQ(fills, c.fillRecords) << c.what;
    }
}

// With the render debug collecting, each path marks every chunk it draws
// once, and the two paths mark the same chunks.
TEST_F(TerrainBatch, BothPathsMarkTheChunksTheyDrawForTheRenderDebug) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    for (int i = 0; i < 6; ++i) {
        application::ShapeAppearance look;
        look.surface.asset = "image" + std::to_string(i);
        ASSERT_TRUE(doc.AddShape(map_fixtures::Box(10.0f + 50.0f * i, 100.0f, 40.0f, 40.0f), look));
        doc.visual.assets.push_back(render_fixtures::ImageAsset(look.surface.asset, 8, 8, WHITE));
    }
    Prepare(doc);
    ASSERT_EQ(state.fillChunks.size(), 6u);
    infra::render_internal::RenderDebugState debug;
    // The state now holds the address of a local variable, which is why the test sets the pointer
    // back to null at its end.
    state.visualState.renderDebug = &debug;
    // One mark for each chunk of the three kinds. The fills come first, which the comparison of
    // the first six marks below relies on.
    const size_t total = state.fillChunks.size() + state.rimDrawChunks.size() + state.materialDrawChunks.size();
    // x from -20 to 140: the first three boxes.
    const View left{{60.0f, 120.0f}, 2.0f, true};
    // Clears the marks and the counter, then draws the view twice and runs a coverage pass without
    // clearing in between, as happens within one frame. Returns a copy of the marks, so the next
    // call does not alter an earlier result.
    const auto marks = [&](bool batch, bool collect) {
        debug.collect = collect;
        debug.chunkDrawn.assign(total, 0);
        debug.terrainChunksDrawn = 0;
        UnloadImage(Draw(left, batch));
        UnloadImage(Draw(left, batch));  // a second draw in the frame marks nothing new
        (void)Coverage(left, batch);     // nor does a coverage pass
        return debug.chunkDrawn;
    };
    const uint64_t before = Draws();
    const std::vector<uint8_t> batch = marks(true, true);
    EXPECT_GT(Draws(), before) << "drawn by the batch";
    // Saved now, because the next call of marks sets the counter back to 0.
    const uint32_t counted = debug.terrainChunksDrawn;
    const std::vector<uint8_t> chunks = marks(false, true);
    EXPECT_EQ(batch, chunks);
    // The view ends at x = 140. The third box begins at 110 and is partly in view, while the
    // fourth begins at 160 and must stay unmarked.
    EXPECT_EQ(std::vector<uint8_t>(batch.begin(), batch.begin() + 6), (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
    // If the second draw were counted again, the counter would exceed the number of marked chunks.
    EXPECT_EQ(counted, static_cast<uint32_t>(std::count(batch.begin(), batch.end(), 1)));
    EXPECT_EQ(debug.terrainChunksDrawn, counted);
    EXPECT_GT(counted, 3u) << "the rims of the boxes in view too";
    EXPECT_EQ(marks(true, false), std::vector<uint8_t>(total, 0)) << "nothing while not collecting";
    state.visualState.renderDebug = nullptr;
}

// A stone wall of two pages, each baked in its own colour: with the arena's
// pages resident at the session's fixed level the batch draws them as the
// per-chunk path does; with one missing, after a given-up preparation or
// while streaming, it declines.
TEST_F(TerrainBatch, DrawsResidentStonePagesOfTheArenaAndDeclinesOtherwise) {
    using namespace infra::render_internal;
    zm_test::StoneCacheFolder folder;
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance stone;
    stone.material.enabled = true;
    stone.material.kind = 1;
    stone.material.cellSize = 32.0f;
    // The index the wall will get, read before AddShape appends it. It is needed below to look up
    // the wall's stone descriptor.
    const size_t wall = doc.map.shapes.size();
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(-300.0f, 100.0f, 900.0f, 100.0f), stone));
    StoneTextureOperations ops;
    // Stands in for the real stone generator: the colours depend only on the page index, and the
    // outline in the request has no influence on them.
    ops.generate = [](const application::StoneRequest& request) {
        application::StoneBake bake = zm_test::SquareBake(16);
        // Red names the page; green rises from left to right across the texture.
        const uint8_t red = request.pageIndex == 0 ? 220 : 40;
        for (size_t i = 0; i < bake.color.pixels.size(); i += 4) {
            const size_t x = (i / 4) % 16;
            bake.color.pixels[i] = red;
            // Green rises by 17 a texel, from 0 at x = 0 to 255 at x = 15.
            bake.color.pixels[i + 1] = static_cast<uint8_t>(x * 255 / 15);
            bake.color.pixels[i + 2] = static_cast<uint8_t>(260 - red);
            bake.color.pixels[i + 3] = 255;
        }
        return bake;
    };
    ops.upload = UploadStoneImage;
    ops.release = [](Texture texture) { UnloadTexture(texture); };
    // Must be in place before Prepare. The check after Prepare makes sure that the state still
    // holds this very cache, since the reference taken here is used through most of the test.
    state.visualState.stoneTextures = std::make_shared<StoneTextureCache>(ops, StoneCacheMode::Streaming);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    Prepare(doc);
    ASSERT_EQ(state.visualState.stoneTextures.get(), &cache);
    const StoneDescriptor& d = TerrainStoneDescriptor(state, static_cast<int>(wall));
    ASSERT_EQ(d.pageKeys.size(), 2u);
    // The arguments after the descriptor are the page and the level, so these are the wall's two
    // pages at level 0.
    const uint64_t keys[2] = {StonePageKey(d, 0, 0), StonePageKey(d, 1, 0)};
    cache.PrepareSession({keys[0], keys[1]}, 0, "");
    // Submits one page under its key and waits for the upload. The result is false if PollUntil
    // gives up first. The square outline is arbitrary, as the generator above does not read it.
    const auto bake = [&](int page) {
        application::StoneRequest request;
        request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
        request.material.kind = 1;
        request.pageIndex = page;
        cache.Submit(keys[page], request);
        return zm_test::PollUntil(cache, [&] { return cache.PageStatus(keys[page]).uploaded; });
    };
    const View both{{150.0f, 150.0f}, 0.5f, true};  // x from -170 to 470: both pages
    ASSERT_TRUE(bake(0));
    uint64_t before = Draws();
    // Page 0 alone is resident, and the view needs both. One missing page is enough to make the
    // batch decline the whole view.
    ExpectOnePicture(both, PointLightData{}, "one page missing");
    EXPECT_EQ(Draws(), before) << "declined: a page is not resident";

    ASSERT_TRUE(bake(1));
    before = Draws();
    // Done step by step instead of with ExpectOnePicture, because the capture is needed again for
    // the colour checks.
    Image shot = Draw(both, true);
    EXPECT_GT(Draws(), before) << "drawn by the batch";
    Image chunks = Draw(both, false);
    EXPECT_EQ(Differing(shot, chunks), 0);
    // Each page shows its own bake: the red channel tells them apart.
    const Camera2D camera = CameraOf(both);
    // Both points lie in the wall's middle, y = 150, and 20 units inside the view. On screen that
    // is x = 160 + (-150 - 150) * 0.5 = 10 and, on the other side, 310.
    const Vector2 left = GetWorldToScreen2D(Vector2{-150.0f, 150.0f}, camera);
    const Vector2 right = GetWorldToScreen2D(Vector2{450.0f, 150.0f}, camera);
    const Color a = GetImageColor(shot, static_cast<int>(left.x), static_cast<int>(left.y));
    const Color b = GetImageColor(shot, static_cast<int>(right.x), static_cast<int>(right.y));
    // The baked reds are 220 and 40, so the margin of 60 asks for a third of their difference and
    // leaves room for what drawing does to the colours.
    EXPECT_GT(a.r, b.r + 60) << int(a.r) << " " << int(b.r);
    EXPECT_LT(a.b, b.b) << int(a.b) << " " << int(b.b);
    UnloadImage(shot);
    UnloadImage(chunks);

    // At level 1 both pages share one block texture, which each piece maps into.
    const uint64_t block = StonePageKey(d, 0, 1);
    // If the two pages had different keys at this level, the single upload below would leave one
    // of them missing and the batch would decline.
    ASSERT_EQ(StonePageKey(d, 1, 1), block);
    // Starts a new session with the fixed level 1, so the pages of level 0 prepared above no
    // longer serve.
    cache.PrepareSession({block}, 1, "");
    {
        application::StoneRequest request;
        request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
        request.material.kind = 1;
        request.level = 1;
        cache.Submit(block, request);
        ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return cache.PageStatus(block).uploaded; }));
    }
    before = Draws();
    shot = Draw(both, true);
    EXPECT_GT(Draws(), before) << "level 1 drawn by the batch";
    chunks = Draw(both, false);
    EXPECT_EQ(Differing(shot, chunks), 0) << "level 1";
    // One texture runs across the whole wall: no jump where the pages meet.
    const auto green = [&](float wx) {
        const Vector2 p = GetWorldToScreen2D(Vector2{wx, 150.0f}, camera);
        return static_cast<int>(GetImageColor(shot, static_cast<int>(p.x), static_cast<int>(p.y)).g);
    };
    const float seam = application::PageStone(d.layout, 1, 0).coreX0;
    // The two samples are 12 units, or 6 pixels, apart. If each page ran through the texture on
    // its own, the baked green would drop from near 255 to near 0 here.
    EXPECT_LT(std::abs(green(seam - 6.0f) - green(seam + 6.0f)), 20) << "at the seam x = " << seam;
    // The points are 600 units apart on a wall of 900, so the baked green gains about 600 / 900 *
    // 255 = 170 between them. The check asks for 80.
    EXPECT_GT(green(450.0f), green(-150.0f) + 80);
    UnloadImage(shot);
    UnloadImage(chunks);

    // A given-up preparation keeps the pages it has, but they may come and go:
    // the batch leaves them to the chunks, whose lookups ask for a missing one.
    cache.UsePreparedResources();
    ASSERT_EQ(cache.Mode(), StoneCacheMode::Prepared);
    // The level stays at 1 after the change of mode, so the block uploaded above is still the
    // texture this view needs.
    ASSERT_EQ(cache.FixedLevel(), 1);
    before = Draws();
    ExpectOnePicture(both, PointLightData{}, "preparation given up");
    EXPECT_EQ(Draws(), before) << "declined in prepared mode";
    // Retaining an empty set drops the block, which sets up the case of a page that has gone
    // missing.
    cache.Retain({});
    ASSERT_FALSE(cache.PageStatus(block).present);
    // The batch is switched on but declines, so the frame falls through to the per-chunk path.
    // That path's lookup submits the missing page again, which the check on present confirms; the
    // upload may come later.
    shot = Draw(both, true);
    UnloadImage(shot);
    EXPECT_EQ(Draws(), before) << "declined while the page is missing";
    EXPECT_TRUE(cache.PageStatus(block).present) << "requested by the per-chunk frame";
    ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return cache.PageStatus(block).uploaded; }));
    ExpectOnePicture(both, PointLightData{}, "the page back");
    EXPECT_EQ(Draws(), before) << "still declined with every page resident";

    // Streaming pages follow the view: the batch leaves them to the chunks.
    auto streaming = std::make_shared<StoneTextureCache>(ops, StoneCacheMode::Streaming);
    // The state lets go of the earlier cache here, so the reference to it must not be used from
    // this point on.
    state.visualState.stoneTextures = streaming;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // In this mode nothing is submitted by hand: the page arrives only because frames ask for it.
    // The loop therefore has to draw, not just poll, and the time limit ends it if the upload
    // never comes.
    while (!streaming->PageStatus(block).uploaded && std::chrono::steady_clock::now() < giveUp) {
        Image shot = Draw(both, false);  // the chunks' lookups request and upload it
        UnloadImage(shot);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(streaming->PageStatus(block).uploaded);
    before = Draws();
    ExpectOnePicture(both, PointLightData{}, "streaming");
    EXPECT_EQ(Draws(), before);
}

// A chunk merged from several shapes marks each of them; a shape whose
// chunks are all out of view stays unmarked. Both paths mark the same shapes.
TEST_F(TerrainBatch, BothPathsMarkTheMapShapesOfTheChunksTheyDraw) {
    using application::client::RenderObjectKind;
    application::MapDocument doc = map_fixtures::VectorDocument();
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(10.0f, 100.0f, 40.0f, 40.0f), application::ShapeAppearance{}));
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(70.0f, 100.0f, 40.0f, 40.0f), application::ShapeAppearance{}));
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(3000.0f, 100.0f, 40.0f, 40.0f), application::ShapeAppearance{}));
    Prepare(doc);
    // The two near boxes look alike and lie close together, so they share one fill chunk. The box
    // at x = 3000 gets its own.
    ASSERT_EQ(state.fillChunks.size(), 2u);
    EXPECT_EQ(state.fillChunks[0].shapes, (std::vector<int32_t>{0, 1})) << "one fill for the two near boxes";
    EXPECT_EQ(state.fillChunks[1].shapes, (std::vector<int32_t>{2}));
    ASSERT_FALSE(state.rimDrawChunks.empty());
    for (const auto& chunk : state.rimDrawChunks) {
        // Any limit between the near boxes, which end at 110, and the far one, which begins at
        // 3000, separates the two groups.
        const bool near = chunk.bounds.maxX < 1000.0f;
        const std::vector<int32_t> expected = near ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{2};
        EXPECT_EQ(chunk.shapes, expected) << chunk.bounds.minX;
    }

    infra::render_internal::RenderDebugState debug;
    state.visualState.renderDebug = &debug;
    const size_t total = state.fillChunks.size() + state.rimDrawChunks.size() + state.materialDrawChunks.size();
    // Refers into the debug frame, so the resets below clear the very counter that the drawing
    // raises. It counts shapes, not chunks.
    uint32_t& drawn = debug.frame.objects[static_cast<size_t>(RenderObjectKind::MapShapes)].drawn;
    const View left{{60.0f, 120.0f}, 2.0f, true};
    // Draws the same view twice without clearing in between. The marks for each shape keep the
    // second draw, and the rims of a shape already marked by its fill, from raising the count
    // again.
    const auto marks = [&](bool batch, bool collect) {
        debug.collect = collect;
        debug.chunkDrawn.assign(total, 0);
        debug.shapeDrawn.assign(3, 0);
        drawn = 0;
        UnloadImage(Draw(left, batch));
        UnloadImage(Draw(left, batch));  // drawn again in the same frame: counted once
        return debug.shapeDrawn;
    };
    EXPECT_EQ(marks(true, true), (std::vector<uint8_t>{1, 1, 0}));
    // One fill chunk stands for two shapes here, so counting chunks would give a different number.
    EXPECT_EQ(drawn, 2u);
    EXPECT_EQ(marks(false, true), (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(drawn, 2u);
    // Only the far box in view.
    debug.collect = true;
    debug.chunkDrawn.assign(total, 0);
    debug.shapeDrawn.assign(3, 0);
    drawn = 0;
    UnloadImage(Draw(View{{3020.0f, 120.0f}, 2.0f, true}, true));
    EXPECT_EQ(debug.shapeDrawn, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(drawn, 1u);
    EXPECT_EQ(marks(true, false), std::vector<uint8_t>(3, 0)) << "nothing while not collecting";
    EXPECT_EQ(drawn, 0u);
    state.visualState.renderDebug = nullptr;
}

// Encoded PNG of random opaque texels: any layer or level read in place of
// another shows.
std::shared_ptr<const std::vector<uint8_t>> NoisePng(int width, int height, uint32_t seed) {
    std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Every fourth byte is alpha and is set to 255, though the generator still moves on for
        // it.
        texels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(seed);
    }
    // Borrows the vector's memory and so must not be passed to UnloadImage. The encoded buffer
    // that comes back is raylib's own allocation and is copied before it is freed.
    Image image{texels.data(), width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    auto out = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    return out;
}

// Fills and bands of noise images of two sizes, some with a band material
// and so with the image's derived normal map, one rotated: with records of
// one pair the images of a size are held as layers of one texture array.
application::MapDocument MixedImageMap() {
    application::MapDocument doc = map_fixtures::VectorDocument();
    const struct {
        const char* name;
        int width, height;
    } images[] = {{"n0", 64, 64}, {"n1", 64, 64}, {"n2", 32, 16}, {"n3", 64, 64}};
    for (uint32_t i = 0; i < 4; ++i) {
        application::MapAsset asset;
        asset.id = asset.name = images[i].name;
        asset.width = static_cast<uint32_t>(images[i].width);
        asset.height = static_cast<uint32_t>(images[i].height);
        // The product wraps modulo 2^32. An odd number times 1 to 4 gives four different seeds,
        // none of them 0.
        asset.data = NoisePng(images[i].width, images[i].height, 0x9E3779B9u * (i + 1));
        doc.visual.assets.push_back(asset);
    }
    const struct {
        float x, y, w, h;
        const char* image;
        bool band;
        const char* bandImage;
        float rotation;
    } shapes[] = {{0.0f, 180.0f, 320.0f, 60.0f, "n0", false, "", 0.0f},
                  {20.0f, 40.0f, 90.0f, 50.0f, "n1", true, "n3", 0.0f},
                  {130.0f, 60.0f, 70.0f, 60.0f, "n2", true, "", 30.0f},
                  {220.0f, 30.0f, 80.0f, 110.0f, "n3", false, "", 0.0f},
                  {60.0f, 120.0f, 50.0f, 40.0f, "n2", false, "", 0.0f}};
    for (const auto& shape : shapes) {
        application::ShapeAppearance look;
        look.surface.asset = shape.image;
        look.surface.rotation = shape.rotation;
        look.material.enabled = shape.band;
        look.material.kind = 0;
        look.material.primaryAsset = shape.bandImage;
        doc.AddShape(map_fixtures::Box(shape.x, shape.y, shape.w, shape.h), look);
    }
    return doc;
}

TEST_F(TerrainBatch, TextureArraysOfImagesOfMixedSizesDrawThePerChunkPicture) {
    Prepare(MixedImageMap());
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    infra::render_internal::TerrainBatchState& b = *state.terrainBatch;
    b.oneTexturePerDraw = true;
    // Prepared again because the flag was changed after Prepare had run, and the arrays are
    // inspected before any draw could make them.
    PrepareTerrainBatch(state);
    ASSERT_EQ(b.textureArrays.size(), 2u) << "one array for each image size";
    for (const infra::render_internal::TerrainBatchTextureArray& array : b.textureArrays) {
        EXPECT_NE(array.id, 0u);
        // The colours of the size and the normal maps derived from them.
        EXPECT_EQ(array.sources.size(), array.width == 64 ? 5u : 2u) << array.width << " x " << array.height;
    }
    const struct {
        View view;
        const char* what;
    } cases[] = {{View{}, "default view"},
                 {View{{160.0f, 120.0f}, 0.3f, true}, "zoom 0.3: the smaller levels"},
                 {View{{120.0f, 80.0f}, 3.0f, true}, "zoom 3"},
                 {View{{160.0f, 120.0f}, 1.0f, false}, "without rims"}};
    for (const auto& c : cases) {
        ExpectOnePicture(c.view, PointLightData{}, c.what);
        bool usedArrays = false;
        // The picture would also agree with plain 2D pairs, so at least one record must say that
        // it used the arrays.
        for (uint64_t r = 0; r < b.recordsUsed; ++r) usedArrays = usedArrays || b.records[r].arrays;
        EXPECT_TRUE(usedArrays) << c.what;
    }
    const std::vector<float> batch = Coverage(View{}, true);
    const std::vector<float> chunks = Coverage(View{}, false);
    ASSERT_EQ(batch.size(), chunks.size());
    EXPECT_EQ(std::memcmp(batch.data(), chunks.data(), batch.size() * sizeof(float)), 0) << "coverage";

    // Fewer draws than with a record for each pair of 2D textures.
    const uint64_t before = Draws();
    UnloadImage(Draw(View{}, true));
    const uint64_t withArrays = Draws() - before;
    b.useTextureArrays = false;
    // This preparation has to release the arrays that the flag has just ruled out, which the next
    // line checks.
    PrepareTerrainBatch(state);
    EXPECT_TRUE(b.textureArrays.empty());
    ExpectOnePicture(View{}, PointLightData{}, "2D pairs");
    // Read after ExpectOnePicture, whose own batch draw would otherwise be counted in.
    const uint64_t between = Draws();
    UnloadImage(Draw(View{}, true));
    EXPECT_LT(withArrays, Draws() - between);
}

// New bytes for an image: its texture is made again, perhaps under the id
// of the one released, and the arrays are copied again before the batch
// draws with them.
TEST_F(TerrainBatch, AnImageWithNewBytesIsCopiedAgainIntoTheArrays) {
    application::MapDocument doc = MixedImageMap();
    Prepare(doc);
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    state.terrainBatch->oneTexturePerDraw = true;
    // Kept until the end of the test as the picture with the old bytes.
    Image first = Draw(View{}, true);
    for (application::MapAsset& asset : doc.visual.assets) {
        if (asset.id == "n0") asset.data = NoisePng(64, 64, 12345u);
    }
    // Hands over the new assets without another Prepare, so the drawing itself has to notice the
    // changed bytes and renew both the texture and its layer.
    state.visual.assets = doc.visual.assets;
    ExpectOnePicture(View{}, PointLightData{}, "new bytes");
    // Looked up after the drawing, when the texture has been made again. An id taken earlier could
    // be the released one.
    const uint32_t made = state.visualState.images.at("n0").texture.id;
    bool held = false;
    for (const infra::render_internal::TerrainBatchTextureArray& array : state.terrainBatch->textureArrays) {
        held = held || std::find(array.sources.begin(), array.sources.end(), made) != array.sources.end();
    }
    EXPECT_TRUE(held) << "the new texture is a layer";
    Image again = Draw(View{}, true);
    // The floor covers 320 x 60 units at zoom 1, far more than 1000 pixels. This catches a stale
    // layer kept by both captures, which a comparison of the two paths could miss.
    EXPECT_GT(Differing(first, again), 1000) << "the floor's new image shows";
    UnloadImage(first);
    UnloadImage(again);
}

// An image sampled unlike the others of its size cannot be a layer beside
// them: its size's array is not made, its records keep 2D pairs, and the
// picture stays the per-chunk one.
TEST_F(TerrainBatch, AnImageSampledOtherwiseKeepsTwoDimensionalRecords) {
    Prepare(MixedImageMap());
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    infra::render_internal::TerrainBatchState& b = *state.terrainBatch;
    b.oneTexturePerDraw = true;
    const Texture2D odd = state.visualState.images.at("n1").texture;
    SetTextureFilter(odd, TEXTURE_FILTER_POINT);
    // The existing arrays were copied before the filter changed, so without the release the
    // preparation could keep them and the test would prove nothing.
    b.ReleaseTextureArrays();  // built again from the textures as they are
    PrepareTerrainBatch(state);
    ASSERT_EQ(b.textureArrays.size(), 1u);
    // The array of 32 x 16 is the one left: n1 is 64 x 64, so its odd filter costs that whole size
    // its array.
    EXPECT_EQ(b.textureArrays[0].width, 32);
    for (const auto& c : {View{}, View{{160.0f, 120.0f}, 0.3f, true}, View{{60.0f, 60.0f}, 3.0f, true}}) {
        ExpectOnePicture(c, PointLightData{}, "a point-sampled image");
    }
    bool twoDimensional = false;
    // Looks for a record that holds one ordinary pair. The records are those of the last view
    // drawn.
    for (uint64_t r = 0; r < b.recordsUsed; ++r) twoDimensional = twoDimensional || (!b.records[r].arrays && b.records[r].slotCount == 1);
    EXPECT_TRUE(twoDimensional);
}

// The typical arena: the batch draws the per-chunk picture, in the window
// and at the benchmark's 1280 x 720, where it takes one draw per record,
// records of one part, pair and material code: fills without and with a
// normal map, backing rims, bands, rims.
TEST_F(TerrainBatch, TheTypicalMapDrawsThePerChunkPictureInOneDrawARecord) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    Prepare(doc);
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    infra::render_internal::TerrainBatchState& b = *state.terrainBatch;
    b.oneTexturePerDraw = true;
    // Draws into a texture of the given size, so that a view larger than the window can be
    // compared too. Fills pixels and returns how many batch draws the call took.
    const auto draw = [&](bool batch, int width, int height, std::vector<uint8_t>& pixels) {
        const Camera2D camera = render_fixtures::TypicalCamera(width, height);
        const Rectangle view = render_fixtures::ViewOf(camera, width, height);
        state.useTerrainBatch = batch;
        RenderTexture2D target = LoadRenderTexture(width, height);
        BeginDrawing();
        BeginTextureMode(target);
        ClearBackground(BLACK);
        // Read directly around the terrain drawing, so nothing else in the frame can enter the
        // count.
        const uint64_t before = Draws();
        DrawVectorGeometry(state, camera, view, PointLightData{}, nullptr, nullptr, true, false, true, false);
        const uint64_t draws = Draws() - before;
        EndTextureMode();
        EndDrawing();
        auto* read = static_cast<uint8_t*>(
            rlReadTexturePixels(target.texture.id, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8));
        pixels.assign(read, read + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        MemFree(read);
        UnloadRenderTexture(target);
        return draws;
    };
    std::vector<uint8_t> batch, chunks;
    EXPECT_GT(draw(true, kWidth, kHeight, batch), 0u);
    draw(false, kWidth, kHeight, chunks);
    EXPECT_TRUE(batch == chunks) << "the window's view";
    const uint64_t draws = draw(true, 1280, 720, batch);
    draw(false, 1280, 720, chunks);
    EXPECT_TRUE(batch == chunks) << "1280 x 720";

    // Fill and band chunks in view, by whether their material reads a normal map.
    const Camera2D camera = render_fixtures::TypicalCamera(1280, 720);
    const Rectangle view = render_fixtures::ViewOf(camera, 1280, 720);
    // Index 0 counts fills whose material reads no normal map, index 1 those that do. The two
    // kinds go into separate records and must be rounded up separately.
    int fills[2] = {0, 0};
    int bands = 0;
    for (const infra::render_internal::VectorMapChunk& chunk : state.fillChunks) {
        if (!chunk.bounds.Overlaps({view.x, view.y, view.x + view.width, view.y + view.height})) continue;
        const auto m = infra::render_internal::ChunkMaterialValues(state, state.visualState, chunk);
        ++fills[m.normalMode != 0 && m.effects[2] > 0.0f ? 1 : 0];
    }
    // Band chunks are counted against the view widened on all sides by five times the rim feather
    // at this zoom, while fills are counted against the plain view. Using one rectangle for both
    // could make the expected number of records wrong.
    const float grow = 5.0f * infra::render_internal::RimFeather(camera.zoom);
    for (const infra::render_internal::VectorMapChunk& chunk : state.materialDrawChunks) {
        bands += chunk.bounds.Overlaps({view.x - grow, view.y - grow, view.x + view.width + grow,
                                        view.y + view.height + grow})
                     ? 1
                     : 0;
    }
    ASSERT_GT(fills[0], 0);
    ASSERT_GT(fills[1], 0);
    ASSERT_GT(bands, 0);
    // Rounds up to records of 16 entries: 1 to 16 chunks take one record, 17 take two, and 0 take
    // none.
    const auto records = [](int entries) { return static_cast<uint64_t>((entries + 15) / 16); };
    // The two single ones stand for the backing rims and the rims. With at least one chunk in each
    // of the three counted groups the sum is 5 or more, so the limit of 6 below lets just one
    // group spill into a second record.
    EXPECT_EQ(draws, records(fills[0]) + records(fills[1]) + 1 + records(bands) + 1);
    EXPECT_EQ(draws, b.recordsUsed);
    EXPECT_LE(draws, 6u);
}

// The index upload is reused while the visible chunks stay the same. An empty view in between must
// not discard it, so going back to the first view costs nothing, and a different set costs exactly
// one upload.
TEST_F(TerrainBatch, ARepeatedVisibleSetUploadsNoIndices) {
    Prepare(known.doc);
    Image first = Draw(View{}, true);
    const TerrainBatchStats after = ReadTerrainBatchStats(state);
    Image other = Draw(View{{900.0f, 900.0f}, 1.0f, true}, true);  // nothing visible: no upload either
    Image again = Draw(View{}, true);
    const TerrainBatchStats later = ReadTerrainBatchStats(state);
    EXPECT_EQ(later.uploads, after.uploads);
    EXPECT_EQ(later.uploadedBytes, after.uploadedBytes);
    EXPECT_EQ(Differing(first, again), 0);
    Image zoomed = Draw(View{{100.0f, 90.0f}, 2.0f, true}, true);  // a new set is uploaded
    EXPECT_EQ(ReadTerrainBatchStats(state).uploads, later.uploads + 1);
    UnloadImage(zoomed);
    UnloadImage(first);
    UnloadImage(other);
    UnloadImage(again);
}

// A fill mesh of `vertices` tiny triangles in place of the known map's meshes.
class TerrainBatchGeometry : public TerrainBatch {
protected:
    void UseFill(int vertices) {
        Prepare(known.doc);
        UnloadMesh(state.fillMesh);
        // UnloadMesh has freed the buffers, and the empty mesh keeps their old pointers from being
        // used or freed again.
        state.fillMesh = Mesh{};
        state.rimDrawChunks.clear();
        state.materialDrawChunks.clear();
        state.fillChunks.clear();
        Mesh& mesh = state.fillMesh;
        mesh.vertexCount = vertices;
        mesh.triangleCount = vertices / 3;
        // Allocated with raylib's allocator, because the mesh is later released by UnloadMesh,
        // which frees its arrays the same way.
        mesh.vertices = static_cast<float*>(MemAlloc(static_cast<unsigned>(vertices) * 3 * sizeof(float)));
        for (int v = 0; v < vertices; ++v) {
            // The first triangle is (0,0), (1,1), (2,0) and the next (0,1), (1,0), (2,1), so all
            // of them stay within the bounds given to the chunk below.
            mesh.vertices[3 * v] = static_cast<float>(v % 3);
            mesh.vertices[3 * v + 1] = static_cast<float>(v % 2);
            mesh.vertices[3 * v + 2] = 0.0f;
        }
        UploadMesh(&mesh, false);
        // The largest multiple of 3 that fits. For 65535 that is all of them and one chunk is
        // enough; for 65536 one vertex is left over and gets a second chunk, so that the chunks
        // together still cover the full count.
        const int first = vertices - vertices % 3;
        infra::render_internal::VectorMapChunk chunk;
        chunk.count = first;
        chunk.bounds = {0.0f, 0.0f, 2.0f, 1.0f};
        state.fillChunks.push_back(chunk);
        if (vertices % 3 != 0) {
            chunk.first = first;
            chunk.count = vertices % 3;
            state.fillChunks.push_back(chunk);
        }
        // Marks the fill mesh as changed. Without it the preparation would have no sign that the
        // geometry built from the known map is out of date.
        ++state.fillGeneration;
        PrepareTerrainBatch(state);
    }
};

TEST_F(TerrainBatchGeometry, SixtyFiveThousandFiveHundredThirtyFiveVerticesBuildAndOneMoreDoesNot) {
    UseFill(65535);
    ASSERT_TRUE(state.terrainBatch);
    EXPECT_TRUE(state.terrainBatch->geometryReady);
    EXPECT_EQ(state.terrainBatch->vertexCount, 65535u);
    // Comes to 74 bytes a vertex, 4,849,590 in all. A change to the vertex layout has to be
    // matched here.
    EXPECT_EQ(ReadTerrainBatchStats(state).gpuBytes, 65535u * 74u);
    // Starts over with an empty state, so that the geometry that was just ready cannot be mistaken
    // for a result of the second build.
    UnloadVectorMap(state);
    state = infra::render_internal::VectorMapRenderState{};
    UseFill(65536);
    EXPECT_FALSE(state.terrainBatch->geometryReady);
    EXPECT_EQ(state.terrainBatch->vertexCount, 0u);
    // Not retried until a mesh changes, and the per-chunk path draws.
    PrepareTerrainBatch(state);
    EXPECT_FALSE(state.terrainBatch->geometryReady);
}

// The ids run on from fills to bands without a gap: three fills and two bands would get 1, 2, 3
// and then 4, 5. Rims of both kinds share 0.
TEST_F(TerrainBatchGeometry, RecordIdsCountFillsAndBandsAndRimsTakeZero) {
    Prepare(known.doc);
    ASSERT_TRUE(state.terrainBatch && state.terrainBatch->geometryReady);
    int32_t next = 1;
    int32_t lastPass = 0;
    for (const infra::render_internal::TerrainBatchItem& item : state.terrainBatch->items) {
        EXPECT_GE(item.pass, lastPass);  // build order: fills, backing rims, bands, rims
        lastPass = item.pass;
        if (item.pass == 1 || item.pass == 3) {
            EXPECT_EQ(item.recordId, 0);
        } else {
            EXPECT_EQ(item.recordId, next++);
        }
    }
    // The counter ends one above the last id, so this asks for at least two numbered items and
    // keeps the loop from passing on an empty list.
    EXPECT_GT(next, 2);
}

TEST_F(TerrainBatch, ASourceWithoutTheCoverageSwitchThrowsAndLeavesTheBatchOff) {
    std::string broken = infra::render_internal::fragmentShaderSource;
    const std::string snippet = "uniform int coveragePass;";
    // If the snippet were not in the source, find would return npos and erase would throw, so the
    // test cannot go on with an unbroken text.
    broken.erase(broken.find(snippet), snippet.size());
    try {
        shader::FragmentSource(broken, false);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Terrain batch shader source contract changed: " + snippet);
    }
    // Passes the address of the local text, so it must be lifted while that text still exists. It
    // is cleared right after Prepare, once the build has failed, so that later builds read the
    // normal source.
    shader::OverrideTerrainFragment(&broken);
    Prepare(known.doc);
    shader::OverrideTerrainFragment(nullptr);
    ASSERT_TRUE(state.terrainBatch);
    EXPECT_TRUE(state.terrainBatch->disabled);
    // Neither program may remain after the failure, not even one that could have been built before
    // it.
    EXPECT_EQ(state.terrainBatch->drawProgram.shader.id, 0u);
    EXPECT_EQ(state.terrainBatch->coverageProgram.shader.id, 0u);
    // The terrain still draws, chunk by chunk.
    Image shot = Draw(View{}, true);
    // The state is new in this test, so the total itself must be 0, not just its increase.
    EXPECT_EQ(Draws(), 0u);
    const Color floor = zm_test::PixelAt(shot, 160, 200);
    // The frame was cleared to black, so any colour at this point shows that the floor was drawn.
    EXPECT_GT(floor.r + floor.g + floor.b, 0);
    UnloadImage(shot);
}

// Warming reports success both times, but draws only after a frame has drawn through the batch.
// Before that the counter must stay at 0.
TEST_F(TerrainBatch, WarmingBeforeAnyFrameDrawsNothing) {
    Prepare(known.doc);
    BeginDrawing();
    EXPECT_TRUE(infra::render_internal::WarmTerrainBatch(state, CameraOf(View{})));
    EndDrawing();
    EXPECT_EQ(Draws(), 0u);
    Image shot = Draw(View{}, true);
    const uint64_t drawn = Draws();
    BeginDrawing();
    EXPECT_TRUE(infra::render_internal::WarmTerrainBatch(state, CameraOf(View{})));
    EndDrawing();
    EXPECT_GT(Draws(), drawn);
    UnloadImage(shot);
}

}  // namespace
}  // namespace terrain_draw
