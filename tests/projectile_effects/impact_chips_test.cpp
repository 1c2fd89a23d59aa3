// The chips of a young surface impact: their look from the struck surface,
// the GPU state made once, and chips drawn in a real window at the places
// their flight puts them, never inside the terrain, gone when the impact is
// old.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/game_map.h"
#include "infra/render/effects/surface_impact_chips.h"
#include "infra/render/effects/surface_impacts.h"
#include "infra/render/state/render_state.h"
#include "infra/render/stone/stone_descriptor.h"
#include "infra/render/stone/stone_texture_upload.h"
#include "infra/render/terrain/vector_map_state.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tests/stone_cache/stone_cache_fixture.h"

namespace {

using infra::render_internal::ChipMaterial;
using infra::render_internal::ResolveChipMaterial;
using infra::render_internal::StoneCacheMode;
using infra::render_internal::StonePageKey;
using infra::render_internal::StoneTextureCache;
using infra::render_internal::SurfaceImpact;

// Kind 1 with the material enabled is what this file treats as a stone surface; with no page
// resident for it, chips fall back to the dark tint (66, 75, 97).
application::ShapeAppearance StoneLook() {
    application::ShapeAppearance look;
    look.material.enabled = true;
    look.material.kind = 1;
    look.material.cellSize = 32.0f;
    return look;
}

// Polls until the page is uploaded; false only when a worker hung.
bool Baked(StoneTextureCache& cache, uint64_t key) {
    // The outline is a plain 64 unit square, not the shape the key came from. The page is looked
    // up by key alone, so the outline need not match the descriptor.
    application::StoneRequest request;
    request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    request.material.kind = 1;
    // The low sixteen bits of the key serve as the page index, so keys that differ there ask for
    // different pages.
    request.pageIndex = static_cast<int>(key & 0xFFFF);
    cache.Submit(key, request);
    return zm_test::PollUntil(cache, [&] { return cache.PageStatus(key).uploaded; });
}

// Corners run from the top left, along the top, down and back, with y growing downwards.
// PrepareShape has to succeed before the shape is used. The check is an EXPECT because a fatal
// gtest assertion cannot sit in a function that returns a value.
core::MapShape ChipBox(float x, float y, float w, float h, uint8_t type = 1) {
    core::MapShape shape;
    shape.type = type;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

// Exact equality, alpha included; the half opacity row relies on alpha being compared.
bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Resolves chip materials from plain data, with no window opened. Tests edit the shape's look, the
// impact or the zoom in place and then call Resolve, which reads all three.
class ImpactChipsMaterial : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<infra::render_internal::RenderState>();
        state->vectorMap = std::make_shared<infra::render_internal::VectorMapRenderState>();
        map.vectorMode = true;
        map.shapes = {ChipBox(0.0f, 0.0f, 200.0f, 100.0f, 1), ChipBox(0.0f, 200.0f, 50.0f, 50.0f, 2)};
        // A bare pointer into map.shapes. Anything that makes the vector reallocate must set the
        // pointer and the count again, and the map has to outlive its use.
        state->vectorMap->preparedShapes = map.shapes.data();
        state->vectorMap->preparedShapeCount = map.shapes.size();
        // Appearances go by the shape's index, so there is one for each of the two boxes.
        state->vectorMap->visual.appearances.resize(2);
        // The contact is the middle of the first box's top edge. With y down, the normal (0, -1)
        // points out of the box, and the chip origin lies 6 units along it: (100, 0 - 6).
        impact.contact = {100.0f, 0.0f};
        impact.normal = {0.0f, -1.0f};
        impact.chipOrigin = {100.0f, -6.0f};
    }
    application::ShapeAppearance& Look(size_t i) { return state->vectorMap->visual.appearances[i]; }
    // Writes the shape and tile kind into the shared impact, so each call replaces what the last
    // one set. The view spans x -500 to 1500 and y -500 to 500, which holds the contacts used
    // here, including the one at x = 1200.
    ChipMaterial Resolve(int32_t shape, uint8_t tileKind = 0) {
        impact.shape = shape;
        impact.tileKind = tileKind;
        return ResolveChipMaterial(*state, impact, Rectangle{-500.0f, -500.0f, 2000.0f, 1000.0f}, zoom);
    }

    std::unique_ptr<infra::render_internal::RenderState> state;
    core::GameMap map;
    SurfaceImpact impact;
    // Passed on by Resolve; the stone page test lowers it to 0.5 to move a streaming cache to
    // another level.
    float zoom = 1.0f;
};

// A shape of -1 means no shape was struck. Index 2 is one past the two boxes and must take the
// same path instead of reading beyond the list.
TEST_F(ImpactChipsMaterial, TilesAndUnknownShapesTakeTheirKindsTint) {
    EXPECT_TRUE(Same(Resolve(-1, 1).tint, Color{43, 66, 88, 255}));
    EXPECT_TRUE(Same(Resolve(-1, 2).tint, Color{88, 48, 78, 255}));
    EXPECT_TRUE(Same(Resolve(2, 2).tint, Color{88, 48, 78, 255}));  // past the shape list
    EXPECT_EQ(Resolve(-1, 1).textureMode, 0);
}

// Colours are packed with red in the top byte and alpha in the lowest, so 0x80402010 gives (128,
// 64, 32, 16). Tint and fill multiply per channel: 128 * 255 / 255 stays 128, 128 * 0 gives 0.
// Opacity scales alpha and the result is cut, not rounded: 255 * 0.5 gives 127. A fill of 0 leaves
// the colour of the shape's kind, and an enabled material's colour wins over the fill.
TEST_F(ImpactChipsMaterial, AShapeMixesItsTintWithItsFillOrMaterialColour) {
    struct Case {
        const char* name;
        uint32_t tint;
        float opacity;
        uint32_t fill;
        bool materialOn;
        uint8_t materialKind;
        uint32_t materialColor;
        int32_t shape;
        Color expected;
    } cases[] = {
        {"white over the kind's colour", 0xFFFFFFFFu, 1.0f, 0, false, 0, 0, 0, {43, 66, 88, 255}},
        {"no-hook kind", 0xFFFFFFFFu, 1.0f, 0, false, 0, 0, 1, {88, 48, 78, 255}},
        {"own fill", 0xFFFFFFFFu, 1.0f, 0x80402010u, false, 0, 0, 0, {128, 64, 32, 16}},
        {"tint times fill", 0x80808080u, 1.0f, 0xFF0000FFu, false, 0, 0, 0, {128, 0, 0, 128}},
        {"half opacity", 0xFFFFFFFFu, 0.5f, 0xFFFFFFFFu, false, 0, 0, 0, {255, 255, 255, 127}},
        {"opacity above 1 leaves it", 0xFFFFFFFFu, 3.0f, 0xFFFFFFFFu, false, 0, 0, 0, {255, 255, 255, 255}},
        {"filled material", 0xFFFFFFFFu, 1.0f, 0x000000FFu, true, 2, 0x2040A0FFu, 0, {32, 64, 160, 255}},
        // A stone surface without a stone page: its own tint darkened.
        {"stone without a page", 0xFFFFFFFFu, 1.0f, 0x000000FFu, true, 1, 0, 0, {66, 75, 97, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application::ShapeAppearance& look = Look(static_cast<size_t>(c.shape));
        // Several rows share shape 0, so the look is reset first; otherwise a material set by one
        // row would leak into the next.
        look = application::ShapeAppearance{};
        look.surface.tint = c.tint;
        look.surface.opacity = c.opacity;
        look.fillColor = c.fill;
        look.material.enabled = c.materialOn;
        look.material.kind = c.materialKind;
        look.material.color = c.materialColor;
        // The tile kind stays 0 here, so the two different kind colours in the table come from the
        // types of the boxes, 1 and 2.
        const ChipMaterial m = Resolve(c.shape);
        EXPECT_TRUE(Same(m.tint, c.expected))
            << int(m.tint.r) << "," << int(m.tint.g) << "," << int(m.tint.b) << "," << int(m.tint.a);
        EXPECT_EQ(m.textureMode, 0);
    }
}

// The sample rows form a 2 by 2 matrix from world offset to texture coordinate. Tiled, one repeat
// is the image size times the scale: 64 * 2 = 128 wide and 32 * 0.5 = 16 high. Otherwise the image
// spans the shape's box: 200 * 2 = 400 and 100 * 0.5 = 50. A quarter turn swaps the axes and
// negates one, giving 1/128 in y and -1/16 in z.
TEST_F(ImpactChipsMaterial, AnImageSurfaceIsSampledAroundTheContactInItsOwnFrame) {
    infra::render_internal::MapImageCache cached;
    cached.texture = Texture2D{7, 64, 32, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};  // only its id and size are read
    state->vectorMap->visualState.images["rock"] = cached;
    application::ShapeAppearance& look = Look(0);
    look.surface.asset = "rock";
    look.surface.offset = {10.0f, 20.0f};
    look.surface.scale = {2.0f, 0.5f};
    struct Case {
        bool tiled;
        float rotation;
        Vector4 rows;
    } cases[] = {
        {true, 0.0f, {1.0f / 128.0f, 0.0f, 0.0f, 1.0f / 16.0f}},
        {false, 0.0f, {1.0f / 400.0f, 0.0f, 0.0f, 1.0f / 50.0f}},
        {true, 90.0f, {0.0f, 1.0f / 128.0f, -1.0f / 16.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // For an image surface this flag chooses between repeating, mode 1, and stretching once
        // over the shape, mode 2.
        look.surface.enabled = c.tiled;
        look.surface.rotation = c.rotation;
        const ChipMaterial m = Resolve(0);
        EXPECT_EQ(m.texture.id, 7u);
        EXPECT_EQ(m.textureMode, c.tiled ? 1 : 2);
        // Compared with a tolerance because the cosine of 90 degrees in floats need not come out
        // as exactly zero.
        EXPECT_NEAR(m.sampleRows.x, c.rows.x, 1e-6f);
        EXPECT_NEAR(m.sampleRows.y, c.rows.y, 1e-6f);
        EXPECT_NEAR(m.sampleRows.z, c.rows.z, 1e-6f);
        EXPECT_NEAR(m.sampleRows.w, c.rows.w, 1e-6f);
        // The texture origin, moved by the chip origin's offset from the contact.
        EXPECT_FLOAT_EQ(m.sampleOrigin.x, 10.0f);
        EXPECT_FLOAT_EQ(m.sampleOrigin.y, 20.0f - 6.0f);
        EXPECT_TRUE(Same(m.tint, Color{255, 255, 255, 255}));  // an image keeps its tint
    }
    // An image the cache does not hold leaves the chip untextured.
    look.surface.asset = "missing";
    EXPECT_EQ(Resolve(0).textureMode, 0);
}

// A stone wall 1300 units wide, three pages across: the chips of an impact
// on its top sample the page under the contact, at the terrain's level,
// once that page is resident.
TEST_F(ImpactChipsMaterial, AStoneSurfaceIsSampledFromThePageUnderTheContact) {
    zm_test::StoneCacheFolder folder;
    // With no window there is no GPU to upload to, so the caches in this test get the recorder's
    // operations in place of the real upload.
    const auto gpu = std::make_shared<zm_test::RecordingGpu>();
    map.shapes[0] = ChipBox(0.0f, 0.0f, 1300.0f, 100.0f);
    state->vectorMap->preparedShapes = map.shapes.data();
    Look(0) = StoneLook();
    // The image is named from the start, but the image cache holds nothing under that name until
    // the end of the test, so until then a page that is not resident leads to the dark tint.
    Look(0).surface.asset = "rock";
    const auto& d = state->vectorMap->stoneDescriptors.emplace_back(
        infra::render_internal::Describe(map.shapes[0], Look(0), 7, nullptr, nullptr));
    ASSERT_EQ(d.layout.columns > 0 && d.pageKeys.size() >= 3, true);
    impact.contact = {1200.0f, 0.0f};
    impact.chipOrigin = {1200.0f, -6.0f};
    // Subtracting one gives the column of the last pixel: a width of exactly two pages yields 1,
    // not 2. The contact at x = 1200 of 1300 lies in that column.
    const int lastColumn = static_cast<int>((d.layout.pixelWidth - 1) / application::kStonePageSize);

    // No cache: the darkened stone tint.
    ChipMaterial m = Resolve(0);
    EXPECT_EQ(m.textureMode, 0);
    EXPECT_TRUE(Same(m.tint, Color{66, 75, 97, 255}));

    // The level is the one the resolved page must come from. With a fixed level the cache decides
    // it; with -1 it follows from the zoom.
    struct Case {
        const char* name;
        StoneCacheMode mode;
        int fixedLevel;  // -1: the level follows the view
        float zoom;
        int level;
    };
    for (const Case c : {Case{"fixed level 0", StoneCacheMode::Prepared, 0, 1.0f, 0},
                         Case{"fixed level 1", StoneCacheMode::Prepared, 1, 1.0f, 1},
                         Case{"streaming at half zoom", StoneCacheMode::Streaming, -1, 0.5f, 1}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a new cache, so a page made resident by the case before cannot satisfy
        // this one.
        state->vectorMap->visualState.stoneTextures = std::make_shared<StoneTextureCache>(
            zm_test::RecordingOperations(gpu, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
            c.mode);
        StoneTextureCache& cache = *state->vectorMap->visualState.stoneTextures;
        const uint64_t key = StonePageKey(d, lastColumn, c.level);
        // A prepared cache is told its pages and fixed level first and then switched to them,
        // before any page is submitted. The streaming case skips both steps.
        if (c.fixedLevel >= 0) cache.PrepareSession({key, StonePageKey(d, 0, c.level)}, c.fixedLevel, "");
        if (c.fixedLevel >= 0) cache.UsePreparedResources();
        zoom = c.zoom;

        // Not resident yet: no image in the image cache, so the darkened tint.
        m = Resolve(0);
        EXPECT_EQ(m.textureMode, 0);
        EXPECT_TRUE(Same(m.tint, Color{66, 75, 97, 255}));

        // The first column's page is made resident too, so that picking just any resident page
        // would be caught by the comparison of ids below.
        ASSERT_TRUE(Baked(cache, StonePageKey(d, 0, c.level)));  // another page, another id
        ASSERT_TRUE(Baked(cache, key));
        m = Resolve(0);
        const auto textures = cache.Find(key);
        EXPECT_EQ(m.texture.id, textures.color.id);
        EXPECT_NE(m.texture.id, cache.Find(StonePageKey(d, 0, c.level)).color.id);
        EXPECT_EQ(m.textureMode, 2);
        EXPECT_TRUE(Same(m.tint, Color{255, 255, 255, 255}));
        const application::StonePage page = application::PageStone(d.layout, lastColumn, c.level);
        ASSERT_GT(page.worldWidth, 0.0f);
        // The page's world corner takes the place of the texture offset, moved by the same (0, -6)
        // from contact to chip origin. The rows divide by the page's world size, so one page spans
        // 0 to 1, and the cross terms are zero because a page is not rotated.
        EXPECT_FLOAT_EQ(m.sampleOrigin.x, page.worldX);
        EXPECT_FLOAT_EQ(m.sampleOrigin.y, page.worldY - 6.0f);
        EXPECT_FLOAT_EQ(m.sampleRows.x, 1.0f / page.worldWidth);
        EXPECT_FLOAT_EQ(m.sampleRows.w, 1.0f / page.worldHeight);
        EXPECT_EQ(m.sampleRows.y, 0.0f);
        EXPECT_EQ(m.sampleRows.z, 0.0f);
    }

    // A page not resident gives way to the surface image when there is one.
    state->vectorMap->visualState.stoneTextures = std::make_shared<StoneTextureCache>(
        zm_test::RecordingOperations(gpu, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
        StoneCacheMode::Streaming);
    infra::render_internal::MapImageCache cached;
    cached.texture = Texture2D{99, 64, 32, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    state->vectorMap->visualState.images["rock"] = cached;
    // The new cache holds no page, so the lookup falls through to the surface image, now present,
    // before it would reach the dark tint.
    EXPECT_EQ(Resolve(0).texture.id, 99u);
}

// Each check starts again from the same young impact and spoils one field, so a failure points at
// a single condition. The age limit is strict: 0.85 itself is already too old.
TEST_F(ImpactChipsMaterial, OnlyLiveImpactsUnderAgePointEightFiveWithACompleteCaptureAreYoung) {
    SurfaceImpact young;
    young.active = true;
    young.age = 0.5f;
    young.collision.complete = true;
    young.collision.count = 2;
    EXPECT_TRUE(infra::render_internal::IsYoungSurfaceImpact(young));
    SurfaceImpact c = young;
    c.age = 0.85f;
    EXPECT_FALSE(infra::render_internal::IsYoungSurfaceImpact(c));
    c = young;
    c.active = false;
    EXPECT_FALSE(infra::render_internal::IsYoungSurfaceImpact(c));
    c = young;
    c.collision.count = 0;  // open air
    EXPECT_FALSE(infra::render_internal::IsYoungSurfaceImpact(c));
    c = young;
    c.collision.complete = false;  // too dense
    EXPECT_FALSE(infra::render_internal::IsYoungSurfaceImpact(c));
}

// The chip program's hash, the same bits on the CPU.
float ChipHash(uint32_t n, uint32_t seed) {
    // The arithmetic relies on unsigned wrap at 32 bits. Constants, shifts and their order must
    // stay equal to the program's, or the places and shades computed below no longer match what is
    // drawn.
    uint32_t bits = (n * 0x9E3779B9u) ^ (seed * 0x85EBCA6Bu);
    bits ^= bits >> 16;
    bits *= 0x7FEB352Du;
    bits ^= bits >> 15;
    bits *= 0x846CA68Bu;
    bits ^= bits >> 16;
    // The low 24 bits fit a float exactly, and dividing by 2 to the 24th keeps the result in 0 to
    // just under 1: the largest is 16777215 / 16777216.
    return static_cast<float>(bits & 0xFFFFFFu) / 16777216.0f;
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// Pure black, so any pixel whose channels do not sum to zero was painted by a chip.
constexpr Color kChipBackdrop{0, 0, 0, 255};

// A stone wall right of x = 0 and a floor below y = 10 on its left; the
// impact struck the wall's face at (0, 0).
class ImpactChipsWindow : public player_pass_test::PlayerPassWindow {
protected:
    // The base comes first because it provides the state changed here. At zoom 4 a world unit
    // covers four pixels.
    void SetUp() override {
        PlayerPassWindow::SetUp();
        state->camera.target = {-10.0f, 0.0f};
        state->camera.zoom = 4.0f;
        map.vectorMode = true;
        map.shapes = {ChipBox(0.0f, -100.0f, 100.0f, 200.0f), ChipBox(-200.0f, 10.0f, 200.0f, 90.0f)};
        state->vectorMap = std::make_shared<infra::render_internal::VectorMapRenderState>();
        state->vectorMap->preparedShapes = map.shapes.data();
        state->vectorMap->preparedShapeCount = map.shapes.size();
        state->vectorMap->visual.appearances.resize(2);
        state->vectorMap->visual.appearances[0].material.enabled = true;
        state->vectorMap->visual.appearances[0].material.kind = 1;  // stone
        // Queued after the shapes are in place, since the call is handed the map. The point lies
        // 0.01 units outside the wall's face, and the impact lands in slot 0, where Impact() looks
        // for it.
        infra::render_internal::QueueSurfaceImpact(state->projectileEffects.impacts, map, {-0.01f, 0.0f},
                                                   {-12.0f, 0.0f});
    }
    // Released before the base tears down, while the window's GPU context still exists. One test
    // has already unloaded by then, so a second unload must do no harm.
    void TearDown() override {
        infra::render_internal::UnloadSurfaceImpactGpu(state->surfaceImpactGpu);
        PlayerPassWindow::TearDown();
    }
    SurfaceImpact& Impact() { return state->projectileEffects.impacts.slots[0]; }

    // Sets the age directly instead of letting time pass, so the same impact can be drawn at any
    // moment of its flight, also backwards. The caller owns the returned image and must unload it.
    Image Chips(float age) {
        Impact().age = age;
        BeginDrawing();
        ClearBackground(kChipBackdrop);
        BeginMode2D(state->camera);
        infra::render_internal::DrawSurfaceImpactChips(*state, View());
        EndMode2D();
        // Captured after EndMode2D has flushed the batched drawing and before EndDrawing swaps the
        // buffers.
        Image image = Capture();
        EndDrawing();
        return image;
    }

    core::GameMap map;
};

TEST_F(ImpactChipsWindow, TheProgramAndMeshAreMadeOnceAndOnlyWhenAnImpactIsYoung) {
    const auto& gpu = state->surfaceImpactGpu;
    Impact().age = 2.0f;
    UnloadImage(Chips(2.0f));
    EXPECT_FALSE(gpu.tried);  // nothing young: no GPU work

    UnloadImage(Chips(0.1f));
    ASSERT_TRUE(gpu.tried);
    ASSERT_TRUE(gpu.ready);
    // Three vertices for each of the 24 triangles: none are shared.
    EXPECT_EQ(gpu.mesh.vertexCount, 72);
    EXPECT_EQ(gpu.mesh.triangleCount, 24);
    for (int32_t location : gpu.locations) EXPECT_GE(location, 0);
    const unsigned int program = gpu.program.id;
    // A further prepare must keep the program; building another would show as a new id.
    infra::render_internal::PrepareSurfaceImpactGpu(*state);
    EXPECT_EQ(gpu.program.id, program);

    infra::render_internal::UnloadSurfaceImpactGpu(state->surfaceImpactGpu);
    EXPECT_FALSE(gpu.tried);
    EXPECT_FALSE(gpu.ready);
    EXPECT_EQ(gpu.mesh.vaoId, 0u);
    EXPECT_EQ(gpu.locations[0], -1);
}

TEST_F(ImpactChipsWindow, ChipsFlyFromTheWallInTheStonesDarkTintAndNeverShowInsideTheTerrain) {
    const SurfaceImpact& impact = Impact();
    ASSERT_TRUE(impact.active);
    ASSERT_EQ(impact.collision.count, 4);
    const uint32_t seed = impact.number & 0xFFFFFFu;
    // Chip 0 at 0.05 s: its centre is drawn in full at its place.
    const float t = 0.05f;
    // For the wall's normal (-1, 0) the tangent is (0, -1), so a positive side speed carries the
    // chip up the screen.
    const core::Vec2 n = impact.normal, tangent{-n.y, n.x};
    const float speed = Mix(36.0f, 105.0f, ChipHash(2, seed)), side = Mix(-85.0f, 85.0f, ChipHash(3, seed));
    // Straight flight from the chip origin plus a fall of 90 t². With both hashes at 0.5 the speed
    // is 70.5 and the side 0, so after 0.05 s the chip is 3.525 units off its origin and has
    // dropped 0.225.
    const core::Vec2 centre{impact.chipOrigin.x + (n.x * speed + tangent.x * side) * t,
                            impact.chipOrigin.y + (n.y * speed + tangent.y * side) * t + 90.0f * t * t};
    // The chip's own shade times the quad's shade halfway across, 0.915, which puts the product
    // between about 0.59 and 1.14.
    const float shade = Mix(0.65f, 1.25f, ChipHash(8, seed)) * Mix(0.65f, 1.18f, 0.5f);
    Image shot = Chips(t);
    const Color at = At(shot, centre);
    const auto expect = [shade](float channel) { return std::min(255.0f, channel * shade); };
    EXPECT_NEAR(at.r, expect(66.0f), 4.0f);
    EXPECT_NEAR(at.g, expect(75.0f), 4.0f);
    EXPECT_NEAR(at.b, expect(97.0f), 4.0f);
    UnloadImage(shot);

    // Over their whole flight no chip pixel lies inside the wall or the floor.
    int seen = 0;
    for (float age = 0.0f; age < 0.85f; age += 0.05f) {
        Image frame = Chips(age);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Color c = GetImageColor(frame, x, y);
                if (c.r + c.g + c.b == 0) continue;
                ++seen;
                // Adding 0.5 maps the pixel's centre, not its corner. The half unit of slack below
                // is two pixels at this zoom, which allows for the edge of the terrain.
                const Vector2 w = GetScreenToWorld2D(Vector2{x + 0.5f, y + 0.5f}, state->camera);
                const bool inWall = w.x > 0.5f && w.y > -99.5f;
                const bool inFloor = w.y > 10.5f && w.x > -199.5f;
                EXPECT_FALSE(inWall || inFloor) << "age " << age << " pixel " << x << "," << y;
            }
        }
        UnloadImage(frame);
    }
    // Guards the loop above, which would also pass if no chip were drawn at all.
    EXPECT_GT(seen, 50);

    // Past 0.85 s nothing is drawn.
    Image old = Chips(0.86f);
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) ASSERT_TRUE(Same(GetImageColor(old, x, y), kChipBackdrop));
    }
    UnloadImage(old);
}

TEST_F(ImpactChipsWindow, AnImpactFarOutsideTheViewIsNotDrawn) {
    // Only the contact moves. The chip origin stays beside the wall in view, so an impact that was
    // not rejected by its contact would still light pixels here.
    Impact().contact = {-1000.0f, 0.0f};  // 160 units past the view and more
    Image shot = Chips(0.05f);
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) lit += Same(GetImageColor(shot, x, y), kChipBackdrop) ? 0 : 1;
    }
    EXPECT_EQ(lit, 0);
    UnloadImage(shot);
}

// The same wall with its stone page resident: chip 0 shows the page's
// colour through the white tint and its shade.
TEST_F(ImpactChipsWindow, ChipsOfAStoneWallShowItsResidentPage) {
    zm_test::StoneCacheFolder folder;
    state->vectorMap->visual.appearances[0] = StoneLook();
    const auto& d = state->vectorMap->stoneDescriptors.emplace_back(infra::render_internal::Describe(
        map.shapes[0], state->vectorMap->visual.appearances[0], 7, nullptr, nullptr));
    ASSERT_FALSE(d.pageKeys.empty());
    infra::render_internal::StoneTextureOperations ops;
    // The whole page is one colour, four bytes to a pixel, so the expected colour does not depend
    // on which texel the chip samples.
    ops.generate = [](const application::StoneRequest&) {
        application::StoneBake bake = zm_test::SquareBake(64);
        for (size_t i = 0; i < bake.color.pixels.size(); i += 4) {
            bake.color.pixels[i] = 200;
            bake.color.pixels[i + 1] = 120;
            bake.color.pixels[i + 2] = 40;
            bake.color.pixels[i + 3] = 255;
        }
        return bake;
    };
    // A real upload this time: the chips are drawn from this texture, so it has to exist on the
    // GPU.
    ops.upload = infra::render_internal::UploadStoneImage;
    ops.release = [](Texture texture) { UnloadTexture(texture); };
    state->vectorMap->visualState.stoneTextures = std::make_shared<StoneTextureCache>(ops, StoneCacheMode::Prepared);
    StoneTextureCache& cache = *state->vectorMap->visualState.stoneTextures;
    const uint64_t key = StonePageKey(d, 0, 0);
    cache.PrepareSession({key}, 0, "");
    cache.UsePreparedResources();
    // Drawing before the page is resident would show the dark fallback tint instead.
    ASSERT_TRUE(Baked(cache, key));

    const SurfaceImpact& impact = Impact();
    const uint32_t seed = impact.number & 0xFFFFFFu;
    const float t = 0.05f;
    const core::Vec2 n = impact.normal, tangent{-n.y, n.x};
    const float speed = Mix(36.0f, 105.0f, ChipHash(2, seed)), side = Mix(-85.0f, 85.0f, ChipHash(3, seed));
    const core::Vec2 centre{impact.chipOrigin.x + (n.x * speed + tangent.x * side) * t,
                            impact.chipOrigin.y + (n.y * speed + tangent.y * side) * t + 90.0f * t * t};
    const float shade = Mix(0.65f, 1.18f, 0.5f) * Mix(0.65f, 1.25f, ChipHash(8, seed));
    // The pixel sits near the chip's centre, where the quad's own shading
    // varies by a few per cent; the page's colour keeps its proportions.
    Image shot = Chips(t);
    const Color at = At(shot, centre);
    // The margin is six per cent of the expected value; at shade 1 red may be 200 ± 12. Blue is so
    // small that it gets one more unit for rounding, 40 ± 3.4.
    EXPECT_NEAR(at.r, 200.0f * shade, 0.06f * 200.0f * shade);
    EXPECT_NEAR(at.g, 120.0f * shade, 0.06f * 120.0f * shade);
    EXPECT_NEAR(at.b, 40.0f * shade, 0.06f * 40.0f * shade + 1.0f);
    // The shade cancels out of the ratio, so this holds the hue to 200 / 120 whatever the
    // brightness.
    EXPECT_NEAR(static_cast<float>(at.r) / static_cast<float>(at.g), 200.0f / 120.0f, 0.05f);
    UnloadImage(shot);
    // Without its cache the same chip falls back to the dark stone tint.
    state->vectorMap->visualState.stoneTextures.reset();
    shot = Chips(t);
    const Color dark = At(shot, centre);
    // Blue over red is about 1.47 for the dark tint but 0.2 for the page, so a page colour still
    // showing could not pass.
    EXPECT_NEAR(static_cast<float>(dark.b) / static_cast<float>(dark.r), 97.0f / 66.0f, 0.05f);
    EXPECT_NEAR(dark.b, 97.0f * shade, 0.06f * 97.0f * shade);
    UnloadImage(shot);
}

}  // namespace
