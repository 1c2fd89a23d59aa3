#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "infra/frame/draw_world.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/state/render_debug_state.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/map_ambience.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/map_visual_preparation.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/world/world_frame.h"
#include "tests/map_decor/gradient_row.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace map_decor_test {
namespace {

using infra::render_internal::DrawWorld;
using infra::render_internal::MapVisualRenderState;
using world_frame_test::PresentedFrame;
using DecorPlanes = world_frame_test::WorldWindowTest;

constexpr Color kRed{230, 30, 20, 255};
constexpr Color kGreen{20, 200, 60, 255};
constexpr uint32_t kFill = 0x3366CCFFu;
constexpr Vector2 kTarget{160.0f, -400.0f};  // the sky above the known map

application::DecorLayer Layer(uint32_t id, application::LayerPlane plane, float parallax) {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = "Layer";
    layer.plane = plane;
    layer.parallax = parallax;
    return layer;
}

application::MapDecor Sprite(uint32_t layer, const char* asset, float x, float y, float w, float h) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = asset;
    decor.position = {x, y};
    decor.size = {w, h};
    return decor;
}

application::MapDrawing Square(uint32_t layer, float left, float top, float side, bool clockwise) {
    application::MapDrawing d;
    d.layer = layer;
    d.color = kFill;
    d.closed = true;
    d.filled = true;
    d.points = {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
    if (!clockwise) std::swap(d.points[1], d.points[3]);
    return d;
}

// Where a world point of a layer lands on the screen under the fixture's
// camera (zoom 1, offset at the screen centre) with the layer's parallax.
Vector2 OnScreen(float x, float y, float parallax) {
    return Vector2{x - kTarget.x * parallax + 160.0f, y - kTarget.y * parallax + 120.0f};
}

Color Backdrop(int y) {
    return GradientRow(infra::render_internal::kDefaultBackgroundTop, infra::render_internal::kDefaultBackgroundBottom,
                       y, 240);
}

Color Over(Color under, Color c) {
    const float a = c.a / 255.0f;
    auto mix = [a](unsigned char d, unsigned char s) {
        return static_cast<unsigned char>(std::lround(d + (static_cast<float>(s) - d) * a));
    };
    return Color{mix(under.r, c.r), mix(under.g, c.g), mix(under.b, c.b), 255};
}

// The known map with decor on all three planes, seen from the sky: a
// sprite on a half-parallax background layer, a sprite and a sprite whose
// image is missing on the terrain plane, two squares of both windings in
// front, and flakes over it all.
struct DecorScene {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    Vector2 far = OnScreen(0.0f, -250.0f, 0.5f);
    Vector2 near = OnScreen(200.0f, -420.0f, 1.0f);
    Rectangle missing{80.0f, 130.0f, 40.0f, 20.0f};  // on screen
    Vector2 squareA = OnScreen(260.0f, -450.0f, 1.0f);
    Vector2 squareB = OnScreen(35.0f, -445.0f, 1.0f);

    DecorScene() {
        application::MapVisual& visual = known.doc.visual;
        visual.assets.push_back(render_fixtures::ImageAsset("red", 8, 8, kRed));
        visual.assets.push_back(render_fixtures::ImageAsset("green", 8, 8, kGreen));
        visual.layers = {Layer(1, application::LayerPlane::Background, 0.5f),
                         Layer(2, application::LayerPlane::Terrain, 1.0f),
                         Layer(3, application::LayerPlane::Foreground, 1.0f)};
        visual.decor = {Sprite(1, "red", 0.0f, -250.0f, 16.0f, 16.0f), Sprite(2, "green", 200.0f, -420.0f, 20.0f, 20.0f),
                        Sprite(2, "absent", 100.0f, -380.0f, 40.0f, 20.0f)};
        visual.drawings = {Square(3, 240.0f, -460.0f, 40.0f, true), Square(3, 20.0f, -460.0f, 30.0f, false)};
        visual.ambience = 2;  // flakes: the living-world dust takes the motes' place
        visual.ambienceDensity = 1.0f;
        visual.ambienceSpeed = 0.0f;
    }

    // Whether a screen point is away from every item of the scene and below
    // the HUD's top panels.
    bool Clear(Vector2 p) const {
        auto away = [p](Vector2 c, float half) { return std::fabs(p.x - c.x) > half || std::fabs(p.y - c.y) > half; };
        const Vector2 missingCentre{missing.x + 20.0f, missing.y + 10.0f};
        return away(far, 12) && away(near, 14) && away(missingCentre, 26) && away(squareA, 24) &&
               away(squareB, 19) && p.x > 2 && p.y > 60 && p.x < 317 && p.y < 237;
    }
};

TEST_F(DecorPlanes, AKnownMapShowsItsDecorOnEveryPlaneWhereTheLayoutPutsIt) {
    DecorScene scene;
    core::InstallMap(game, scene.known.doc.map);
    state->camera.target = kTarget;
    // The flakes twinkle with the scene time: the frame must not depend on
    // how long the test took to get here.
    state->sceneTimeOverride = 2.0;
    state->quality.bloomEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    for (const bool offscreen : {false, true}) {
        state->quality.chromaticAberrationEnabled = offscreen;  // the one switch that asks for the world target
        DrawWorld(game, scene.known.doc.visual, 0, hud, nullptr, *state);
        const Image& shot = PresentedFrame();
        ASSERT_NE(shot.data, nullptr);
        const char* where = offscreen ? " through the world target" : " on the back buffer";
        auto at = [&](Vector2 p) { return zm_test::PixelAt(shot, static_cast<int>(p.x), static_cast<int>(p.y)); };

        EXPECT_TRUE(zm_test::ColorNear(at(scene.far), kRed, 1)) << "half-parallax sprite" << where;
        EXPECT_TRUE(zm_test::ColorNear(at(scene.near), kGreen, 1)) << "terrain sprite" << where;
        const Rectangle& m = scene.missing;
        const Color magenta{255, 0, 255, 255};
        EXPECT_TRUE(zm_test::ColorNear(at({m.x + 20.0f, m.y + 0.5f}), magenta, 0)) << "outline top" << where;
        EXPECT_TRUE(zm_test::ColorNear(at({m.x + 0.5f, m.y + 10.0f}), magenta, 0)) << "outline left" << where;
        EXPECT_TRUE(zm_test::ColorNear(at({m.x + 20.0f, m.y + 10.0f}), magenta, 0)) << "diagonal" << where;
        EXPECT_TRUE(zm_test::ColorNear(at({m.x + 30.0f, m.y + 5.0f}), Backdrop(static_cast<int>(m.y + 5.0f)), 1))
            << "inside the outline, off the diagonal" << where;
        const Color fill{0x33, 0x66, 0xCC, 255};
        EXPECT_TRUE(zm_test::ColorNear(at(scene.squareA), fill, 0)) << "clockwise drawing" << where;
        EXPECT_TRUE(zm_test::ColorNear(at(scene.squareB), fill, 0)) << "counter-clockwise drawing" << where;
        for (const int y : {0, kHeight - 1}) {
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 10, y), Backdrop(y), 1)) << "row " << y << where;
        }

        const MapVisualRenderState& visual = state->vectorMap->visualState;
        ASSERT_TRUE(visual.ambient);
        ASSERT_GT(visual.ambient->count, 0u);
        bool checked = false;
        for (const infra::render_internal::AmbientParticle& p : visual.ambient->particles) {
            const Vector2 s = OnScreen(p.position.x, p.position.y, 1.0f);
            if (!scene.Clear(s)) continue;
            const int y = static_cast<int>(s.y);
            EXPECT_TRUE(zm_test::ColorNear(at(s), Over(Backdrop(y), Color{200, 220, 240, 65}), 2))
                << "flake at " << s.x << ", " << s.y << where;
            checked = true;
            break;
        }
        EXPECT_TRUE(checked) << "no flake in the open sky";
    }
}

// Items are culled by their magnitude: one with negative sizes at the edge
// still draws; one exactly 0.75 × its larger side outside the view is kept.
TEST(DecorPlanesCulling, TheCullBoxUsesTheSizesMagnitudesAndIncludesItsEdge) {
    using infra::render_internal::DecorSpriteMayShow;
    const Rectangle view{0.0f, 0.0f, 320.0f, 240.0f};
    struct Case {
        const char* name;
        application::MapDecor decor;
        bool shows;
    };
    const Case cases[] = {
        {"inside", Sprite(1, "a", 100, 100, 20, 20), true},
        {"exactly r left of the view", Sprite(1, "a", -15, 100, 20, 10), true},
        {"just beyond r", Sprite(1, "a", -15.01f, 100, 20, 10), false},
        {"exactly r below the view", Sprite(1, "a", 100, 255, 20, 20), true},
        {"negative sizes at the edge", Sprite(1, "a", -10, 100, -20, -20), true},
        {"negative sizes far away", Sprite(1, "a", -100, 100, -20, -20), false},
    };
    for (const Case& c : cases) EXPECT_EQ(DecorSpriteMayShow(c.decor, view), c.shows) << c.name;

    application::MapDecor still = Sprite(1, "a", 40, 0, 10, 10);
    still.rotation = 30.0f;
    EXPECT_FLOAT_EQ(infra::render_internal::DecorSpriteRotation(still, 5.0f), 30.0f) << "no sway amplitude";
    still.sway = 4.0f;
    EXPECT_FLOAT_EQ(infra::render_internal::DecorSpriteRotation(still, 2.0f), std::sin(2.0f + 0.4f) * 4.0f + 30.0f);
}

// An on-request layer draws only when asked, then at half opacity; with
// render-debug collection on an item counts once a frame however often it
// is drawn; the plane leaves blending as it found it.
TEST_F(DecorPlanes, OnRequestLayersAtHalfOpacityAndEachItemCountedOnce) {
    using infra::render_internal::DrawMapDecor;
    application::MapVisual visual;
    visual.assets.push_back(render_fixtures::ImageAsset("red", 8, 8, kRed));
    application::DecorLayer layer = Layer(5, application::LayerPlane::Terrain, 1.0f);
    layer.hiddenInGame = true;
    visual.layers = {layer};
    visual.decor = {Sprite(5, "red", 40.0f, 40.0f, 20.0f, 20.0f)};
    MapVisualRenderState decor;
    infra::render_internal::RenderDebugState debug;
    debug.decorDrawn.assign(visual.decor.size(), 0);
    decor.renderDebug = &debug;
    Camera2D camera{};
    camera.zoom = 1.0f;

    for (const bool asked : {false, true}) {
        BeginDrawing();
        ClearBackground(BLACK);
        DrawMapDecor(decor, visual, camera, application::LayerPlane::Terrain, 0.0f, asked);
        DrawRectangle(200, 200, 10, 10, Color{255, 255, 255, 128});  // ordinary blending afterwards
        Image shot = Capture();
        DrawMapDecor(decor, visual, camera, application::LayerPlane::Terrain, 0.0f, asked);  // drawn again
        EndDrawing();
        const Color sprite = zm_test::PixelAt(shot, 40, 40);
        if (asked) {
            EXPECT_TRUE(zm_test::ColorNear(sprite, Over(BLACK, Color{kRed.r, kRed.g, kRed.b, 127}), 2));
        } else {
            EXPECT_TRUE(zm_test::ColorNear(sprite, BLACK, 0)) << "not asked for";
        }
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 205, 205), Over(BLACK, Color{255, 255, 255, 128}), 2));
        UnloadImage(shot);
    }
    const auto decorKind = static_cast<size_t>(application::client::RenderObjectKind::Decor);
    EXPECT_EQ(debug.frame.objects[decorKind].drawn, 1u);
    infra::render_internal::UnloadMapImages(decor);
}

// A drawing-heavy terrain layer is drawn chunk by chunk: the chunks on
// screen show and count their drawings once a frame, the far one is culled.
TEST_F(DecorPlanes, ChunkedDrawingsDrawWhereVisibleAndCountOnce) {
    using namespace infra::render_internal;
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.layers = {Layer(2, application::LayerPlane::Terrain, 1.0f)};
    for (int i = 0; i < 64; ++i) {
        doc.visual.drawings.push_back(Square(2, 20.0f + 4.0f * i, 100.0f, 3.0f, i % 2 == 0));
    }
    for (int i = 0; i < 8; ++i) doc.visual.drawings.push_back(Square(2, 5000.0f + 4.0f * i, 100.0f, 3.0f, true));
    VectorMapRenderState terrain;
    MapVisualRenderState& decor = terrain.visualState;
    PrepareMapVisual(decor, doc.map, doc.visual);
    ASSERT_TRUE(decor.drawingChunks);
    ASSERT_EQ(decor.drawingChunks->layers.count(2), 1u);
    ASSERT_GE(decor.drawingChunks->layers.at(2).size(), 3u);
    RenderDebugState debug;
    debug.drawingDrawn.assign(doc.visual.drawings.size(), 0);
    decor.renderDebug = &debug;
    Camera2D camera{};
    camera.zoom = 1.0f;

    BeginDrawing();
    ClearBackground(BLACK);
    DrawMapDecor(decor, doc.visual, camera, application::LayerPlane::Terrain, 0.0f, false);
    Image shot = Capture();
    DrawMapDecor(decor, doc.visual, camera, application::LayerPlane::Terrain, 0.0f, false);
    EndDrawing();
    const Color fill{0x33, 0x66, 0xCC, 255};
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 21, 101), fill, 0)) << "first square";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 25, 101), fill, 0)) << "second, the other winding";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 23, 101), BLACK, 0)) << "between them";
    UnloadImage(shot);
    const auto drawings = static_cast<size_t>(application::client::RenderObjectKind::Drawings);
    EXPECT_EQ(debug.frame.objects[drawings].drawn, 64u);
    for (size_t i = 64; i < debug.drawingDrawn.size(); ++i) EXPECT_EQ(debug.drawingDrawn[i], 0) << i;
    UnloadVectorMap(terrain);
}

// A brazier fire whose extent touches the screen on a visible layer of the
// plane is counted as a reason to skip the single-draw batch; one just off
// the screen, or on another plane, is not.
TEST_F(DecorPlanes, AFireOnScreenIsCountedAsABatchSkip) {
    using namespace infra::render_internal;
    application::MapVisual visual;
    visual.layers = {Layer(5, application::LayerPlane::Terrain, 1.0f)};
    MapVisualRenderState decor;
    decor.brazierScene = std::make_shared<BrazierSceneState>();
    BrazierAnchor anchor;
    anchor.receiverLayerId = 5;
    anchor.flameWidth = 20.0f;
    anchor.flameHeight = 30.0f;
    decor.brazierScene->anchors = {anchor};
    Camera2D camera{};
    camera.zoom = 1.0f;
    // Half the fire's extent: (max(20 × 145 / 68.92308, 20, 30) + 12) × zoom.
    const float half = 20.0f * 145.0f / 68.92308f + 12.0f;
    struct Case {
        const char* name;
        float x;
        application::LayerPlane plane;
        int32_t skips;
    };
    const Case cases[] = {
        {"on screen", 100.0f, application::LayerPlane::Terrain, 1},
        {"its extent touching the left edge", -half + 0.5f, application::LayerPlane::Terrain, 1},
        {"just off the screen", -half - 0.5f, application::LayerPlane::Terrain, 0},
        {"another plane", 100.0f, application::LayerPlane::Foreground, 0},
    };
    gCpuScopes.enabled = 1;
    gCpuScopesThread = 1;
    auto skipsSoFar = [] {
        for (int32_t row = 0; row < gCpuScopes.siteCount; ++row) {
            if (std::string(gCpuScopes.names[row]) == "decor.batch.skip_fire") return gCpuScopes.counts[row];
        }
        return 0;
    };
    for (const Case& c : cases) {
        const int32_t before = skipsSoFar();
        decor.brazierScene->anchors[0].bowlPoint = {c.x, 100.0f};
        BeginDrawing();
        DrawMapDecor(decor, visual, camera, c.plane, 0.0f, false);
        EndDrawing();
        EXPECT_EQ(skipsSoFar() - before, c.skips) << c.name;
    }
    gCpuScopes.enabled = 0;
    gCpuScopesThread = 0;
}

// Drawing a plane times the shared sprite stage under that plane's own name
// and gives the caller its current plane back; the foreground records none.
TEST_F(DecorPlanes, APlaneTimesItsSpritesUnderItsOwnNameAndRestoresThePlane) {
    using namespace infra::render_internal;
    application::MapVisual visual;
    visual.layers = {Layer(1, application::LayerPlane::Background, 1.0f),
                     Layer(2, application::LayerPlane::Terrain, 1.0f),
                     Layer(3, application::LayerPlane::Foreground, 1.0f)};
    // Missing images keep the plane off the single-draw batch, on the sprite stage.
    visual.decor = {Sprite(1, "absent", 40.0f, 40.0f, 20.0f, 20.0f), Sprite(2, "absent", 80.0f, 40.0f, 20.0f, 20.0f),
                    Sprite(3, "absent", 120.0f, 40.0f, 20.0f, 20.0f)};
    MapVisualRenderState decor;
    Camera2D camera{};
    camera.zoom = 1.0f;
    // No reset: sites registered by earlier tests keep their rows, so the
    // counts are read as differences.
    gCpuScopes.enabled = 1;
    gCpuScopesThread = 1;
    auto count = [](const char* name) {
        for (int32_t row = 0; row < gCpuScopes.siteCount; ++row) {
            if (std::string(gCpuScopes.names[row]) == name) return gCpuScopes.counts[row];
        }
        return 0;
    };
    struct Case {
        application::LayerPlane plane;
        int32_t bg, terrain;
    };
    const Case cases[] = {{application::LayerPlane::Background, 1, 0},
                          {application::LayerPlane::Terrain, 1, 1},
                          {application::LayerPlane::Foreground, 1, 1}};
    const int32_t bgBefore = count("decor.bg.sprites");
    const int32_t terrainBefore = count("decor.terrain.sprites");
    for (const Case& c : cases) {
        CpuScopeDecorPlane = 7;  // whatever the caller had
        BeginDrawing();
        DrawMapDecor(decor, visual, camera, c.plane, 0.0f, false);
        EndDrawing();
        const int plane = static_cast<int>(c.plane);
        EXPECT_EQ(CpuScopeDecorPlane, 7) << plane;
        EXPECT_EQ(count("decor.bg.sprites") - bgBefore, c.bg) << plane;
        EXPECT_EQ(count("decor.terrain.sprites") - terrainBefore, c.terrain) << plane;
    }
    EXPECT_EQ(gCpuScopes.current, -1);
    gCpuScopes.enabled = 0;
    gCpuScopesThread = 0;
    CpuScopeDecorPlane = -1;
}

// One preparation of the visual layer times each of its steps once, under
// the names its profile is read by.
TEST_F(DecorPlanes, APreparationTimesEachOfItsStepsOnceByName) {
    using namespace infra::render_internal;
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.layers = {Layer(2, application::LayerPlane::Terrain, 1.0f)};
    doc.visual.drawings.push_back(Square(2, 20.0f, 100.0f, 3.0f, true));
    VectorMapRenderState terrain;
    gCpuScopes.enabled = 1;
    gCpuScopesThread = 1;
    auto count = [](const char* name) {
        for (int32_t row = 0; row < gCpuScopes.siteCount; ++row) {
            if (std::string(gCpuScopes.names[row]) == name) return gCpuScopes.counts[row];
        }
        return 0;
    };
    const char* const steps[] = {"map_visual.brazier_resources", "map_visual.decor_lighting",
                                 "map_visual.vegetation_cache", "map_visual.flora", "map_visual.layer_hash"};
    int32_t before[5] = {};
    for (size_t i = 0; i < 5; ++i) before[i] = count(steps[i]);
    PrepareMapVisual(terrain.visualState, doc.map, doc.visual);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(count(steps[i]) - before[i], 1) << steps[i];
    gCpuScopes.enabled = 0;
    gCpuScopesThread = 0;
    UnloadVectorMap(terrain);
}

}  // namespace
}  // namespace map_decor_test
