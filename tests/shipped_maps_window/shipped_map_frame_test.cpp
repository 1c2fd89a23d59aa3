// Each shipped arena's shapes in the whole world frame, the whole map in
// view, with a robot dropped on every spawn and stepped until it stands: the
// terrain is drawn where the map is solid, the air stays clear and every
// robot shows. Then the dressed arenas at the game's own zoom: every pass of
// the world renderer draws, and the pieces show where the arena puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "application/map_document.h"
#include "core/explosion.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/frame/draw_world.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/flora/flora_placement.h"
#include "infra/render/flora/gl/flora_state.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/world/world_census.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_frame.h"
#include "tests/build_paths.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tests/server/temp_dir.h"
#include "tests/vegetation/vegetation_fixtures.h"
#include "tools/arenas/shipped_maps.h"

namespace {

constexpr int kShotWidth = 1280;
constexpr int kShotHeight = 640;

class ShippedMapFrame : public player_pass_test::PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        SetWindowSize(kShotWidth, kShotHeight);
        state->camera.offset = {kShotWidth * 0.5f, kShotHeight * 0.5f};
        state->sceneTimeOverride = 10.0;
    }

    // Installs the map, fits it in the window and stands a robot on each spawn.
    void Start(bool (*build)(application::MapDocument&)) {
        application::MapDocument document;
        ASSERT_TRUE(build(document));
        visual = document.visual;
        game = core::CreateGameState();
        core::InstallMap(game, std::move(document.map));
        const core::MapBounds b = game.map.PlayableBounds();
        state->camera.target = {(b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f};
        state->camera.zoom = std::min(kShotWidth / (b.maxX - b.minX), kShotHeight / (b.maxY - b.minY));
        int id = 0;
        for (const core::MapShape& shape : game.map.shapes) {
            if (shape.type == static_cast<uint8_t>(core::TileType::Spawn)) {
                game.world->SpawnPlayerEntity(id++, "Bot", shape.Center());
            }
        }
        robots = id;
        const core::InputTable idle{};
        for (int step = 0; step < 60; ++step) core::UpdatePhysics(game, 0.02f, idle);
    }

    // Two frames (the first warms the terrain), the second read back.
    Image Frame() {
        Image shot{};
        for (int frame = 0; frame < 2; ++frame) {
            state->frameStep = 0.02f;
            state->sceneTimeOverride += 0.02;
            infra::render_internal::DrawWorld(game, visual, -1, hud, nullptr, *state);
            if (shot.data != nullptr) UnloadImage(shot);
            shot = ImageCopy(world_frame_test::PresentedFrame());
        }
        return shot;
    }

    Color At(const Image& shot, core::Vec2 world) const {
        const Vector2 s = GetWorldToScreen2D(Vector2{world.x, world.y}, state->camera);
        return GetImageColor(shot, static_cast<int>(s.x), static_cast<int>(s.y));
    }

    static int Brightness(Color c) { return c.r + c.g + c.b; }

    // The default backdrop: every channel between its top and bottom colours.
    static bool IsBackdrop(Color c) {
        using infra::render_internal::kDefaultBackgroundBottom;
        using infra::render_internal::kDefaultBackgroundTop;
        auto within = [](unsigned char v, unsigned char lo, unsigned char hi) { return v + 1 >= lo && v <= hi + 1; };
        return within(c.r, kDefaultBackgroundTop.r, kDefaultBackgroundBottom.r) &&
               within(c.g, kDefaultBackgroundTop.g, kDefaultBackgroundBottom.g) &&
               within(c.b, kDefaultBackgroundTop.b, kDefaultBackgroundBottom.b);
    }

    void Check(const char* name, const std::vector<core::Vec2>& solid, const std::vector<core::Vec2>& air) {
        Image shot = Frame();
        ASSERT_EQ(shot.width, kShotWidth);
        if (const char* folder = std::getenv("ZM_SHIPPED_MAP_SHOTS")) {
            ExportImage(shot, (std::string(folder) + "/" + name + ".png").c_str());
        }
        for (const core::Vec2& p : solid) {
            EXPECT_GT(Brightness(At(shot, p)), 60) << name << " terrain " << p.x << ", " << p.y;
            EXPECT_FALSE(IsBackdrop(At(shot, p))) << name << " terrain " << p.x << ", " << p.y;
        }
        for (const core::Vec2& p : air) EXPECT_TRUE(IsBackdrop(At(shot, p))) << name << " air " << p.x << ", " << p.y;
        for (int id = 0; id < robots; ++id) {
            const core::Vec2 at = game.world->TryGetPlayerPosition(id)->value;
            int lit = 0;
            for (float dy = -10; dy <= 10; dy += 2) {
                for (float dx = -10; dx <= 10; dx += 2) lit += Brightness(At(shot, at + core::Vec2{dx, dy})) > 120;
            }
            EXPECT_GE(lit, 4) << name << " robot " << id;
        }
        UnloadImage(shot);
    }

    application::MapVisual visual;
    int robots = 0;
};

TEST_F(ShippedMapFrame, TheClassicArenaShowsItsTerrainAndSixteenRobots) {
    Start(&zm_tools::BuildBareClassicArena);
    ASSERT_EQ(robots, 16);
    // Floor, bridge, a mid platform; the open air left, centre and right.
    Check("ziv5", {{900, 1856}, {1920, 1552}, {256, 1168}, {3584, 1168}},
          {{1000, 1000}, {1920, 1300}, {2840, 1000}});
}

TEST_F(ShippedMapFrame, TheDuelMapShowsItsTerrainAndBothDuellists) {
    Start(&zm_tools::BuildBareDuelArena);
    ASSERT_EQ(robots, 2);
    Check("la-traverse", {{448, 1216}, {1280, 912}, {2112, 1216}}, {{1280, 600}, {700, 600}, {1860, 600}});
}

// The world renderer's assets (moss, flora pack, brazier fire), read from a
// scratch copy so nothing the frame writes lands in the source tree. The
// views are half the size of the whole-map shots, at half their zoom: the
// same part of the arena with every pass drawn, at a quarter of the
// rasteriser's work (the client's own tests read the census at full size).
class DressedArenaFrame : public ShippedMapFrame {
protected:
    static constexpr int kViewWidth = kShotWidth / 2;
    static constexpr int kViewHeight = kShotHeight / 2;
    static constexpr float kViewScale = static_cast<float>(kViewWidth) / kShotWidth;

    void SetUp() override {
        ShippedMapFrame::SetUp();
        SetWindowSize(kViewWidth, kViewHeight);
        state->camera.offset = {kViewWidth * 0.5f, kViewHeight * 0.5f};
        // The committed files first, then what the build generated over them.
        for (const char* root : {ZM_SOURCE_DIR, ZM_BUILD_DATA_DIR}) {
            for (const char* folder : {"assets/vegetation", "assets/artpacks/ziv5_flora_v1", "assets/effects"}) {
                const std::filesystem::path from = std::filesystem::path(root) / folder;
                if (!std::filesystem::is_directory(from)) continue;
                std::filesystem::create_directories(scratch.path() / folder);
                std::filesystem::copy(from, scratch.path() / folder,
                                      std::filesystem::copy_options::recursive |
                                          std::filesystem::copy_options::overwrite_existing);
            }
        }
        previous = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        ShippedMapFrame::TearDown();
    }

    void Install(bool (*build)(application::MapDocument&)) {
        application::MapDocument document;
        ASSERT_TRUE(build(document));
        visual = document.visual;
        game = core::CreateGameState();
        core::InstallMap(game, std::move(document.map));
    }

    // Frames around `at`, at the `zoom` a whole-map shot would have, until the
    // vegetation is baked and its plants drawn (at most `limit`), then
    // `settle` more; the last one read back.
    Image Look(core::Vec2 at, float zoom = kGameZoom, int limit = 150, int settle = 40) {
        namespace ri = infra::render_internal;
        state->camera.target = {at.x, at.y};
        state->camera.zoom = zoom * kViewScale;
        int after = -1;
        Image shot{};
        for (int frame = 0; frame < limit && after < settle; ++frame) {
            state->frameStep = 0.02f;
            state->sceneTimeOverride += 0.02;
            ri::DrawWorld(game, visual, -1, hud, nullptr, *state);
            const ri::MapVisualRenderState& vs = state->vectorMap->visualState;
            const bool grown = vs.vegetationCache != nullptr && vs.vegetationCache->ready;
            if (after >= 0 || grown) ++after;
        }
        shot = ImageCopy(world_frame_test::PresentedFrame());
        return shot;
    }

    void Keep(const Image& shot, const std::string& name) const {
        if (const char* folder = std::getenv("ZM_SHIPPED_MAP_SHOTS")) {
            ExportImage(shot, (std::string(folder) + "/" + name + ".png").c_str());
        }
    }

    // The views on the way to the one the checks read are drawn for the kept
    // pictures and for every part of the arena to pass through the renderer:
    // their stone pages are resident within five frames of the move, and the
    // further frames of a still view repeat the same work. The view whose
    // census and pixels are read keeps the full settle, for the passes that
    // the scene's time drives (petals, drips, sparks).
    static constexpr float kGameZoom = static_cast<float>(kShotWidth) / 1440.0f;
    static constexpr int kPassingSettle = 10;
    Image Pass(core::Vec2 at) { return Look(at, kGameZoom, 150, kPassingSettle); }

    zm_test::TempDir scratch;
    std::filesystem::path previous;
};

// Brightness and hue at a world point, for reading the pieces off a frame.
struct Sample {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

TEST_F(DressedArenaFrame, TheMoonlitRuinDrawsEveryWorldPassAndShowsItsPieces) {
    namespace ri = infra::render_internal;
    constexpr float kFloorTop = 1792.0f;
    const core::Vec2 pool{850.0f, kFloorTop - 8.0f};       // inside the left pool, under its surface
    const core::Vec2 hearth{1216.0f, 1728.0f - 60.0f};  // the flame of the brazier on the low cover
    const core::Vec2 moss{1360.0f, kFloorTop + 8.0f};      // the moss over the floor's edge by the tree
    auto sample = [&](const Image& shot, core::Vec2 p) {
        const Color c = At(shot, p);
        return Sample{c.r, c.g, c.b};
    };
    // The same close view of the left floor on the bare shapes first.
    Install(&zm_tools::BuildBareClassicArena);
    Image bare = Look({1100.0f, 1700.0f}, 1.5f, 12, 0);
    Keep(bare, "ziv5-bare-close");
    const Sample barePool = sample(bare, pool), bareHearth = sample(bare, hearth), bareMoss = sample(bare, moss);
    UnloadImage(bare);

    Install(&zm_tools::BuildClassicArena);
    const struct {
        const char* name;
        core::Vec2 at;
    } views[] = {{"ziv5-left-floor", {960.0f, 1500.0f}}, {"ziv5-centre", {1920.0f, 1200.0f}},
                 {"ziv5-upper", {1000.0f, 700.0f}},      {"ziv5-right", {3000.0f, 1450.0f}}};
    for (const auto& v : views) {
        Image shot = Pass(v.at);
        Keep(shot, v.name);
        UnloadImage(shot);
    }
    Image close = Look({1100.0f, 1700.0f}, 1.5f);
    Keep(close, "ziv5-close");
    const ri::WorldCensus c = ri::ReadWorldCensus(*state, visual);
    std::printf("%s", ri::WorldCensusJson(c).c_str());
    const std::pair<const char*, uint64_t> drawn[] = {
        {"background decor", c.decorBackground}, {"terrain decor", c.decorTerrain},
        {"foreground decor", c.decorForeground}, {"atmosphere layers", c.atmosphere},
        {"wind decor", c.windDecor},             {"stone pages", c.stonePages},
        {"static lights", c.staticLights},       {"halos", c.halos},
        {"point lights", c.pointLights},         {"braziers", c.braziers},
        {"brazier fires", c.brazierFires},       {"flora plants", c.floraPlants},
        {"moss supports", c.mossSupports},       {"vegetation tiles", c.vegetationTiles},
        {"liquid basins", c.liquidBasins},       {"drips", c.liquidDrips},
        {"petals", c.petals},                    {"petal carpet", c.carpetPages},
        {"dust", c.dust},
    };
    for (const auto& [name, value] : drawn) EXPECT_GT(value, 0u) << name;
    EXPECT_EQ(c.braziers, 8u);
    EXPECT_EQ(c.liquidBasins, 2u);

    const Sample p = sample(close, pool), h = sample(close, hearth), m = sample(close, moss);
    std::printf("pool %d %d %d (bare %d %d %d), hearth %d %d %d (bare %d %d %d), moss %d %d %d (bare %d %d %d)\n", p.r,
                p.g, p.b, barePool.r, barePool.g, barePool.b, h.r, h.g, h.b, bareHearth.r, bareHearth.g, bareHearth.b,
                m.r, m.g, m.b, bareMoss.r, bareMoss.g, bareMoss.b);
    // The flame burns warm and bright where the bare arena shows only air.
    EXPECT_GT(h.Sum(), bareHearth.Sum() + 150);
    EXPECT_GE(h.r, h.b);
    // Moss: green over the floor's top.
    EXPECT_GT(m.g, m.b);
    EXPECT_GT(m.g, m.r);
    EXPECT_GT(std::abs(m.Sum() - bareMoss.Sum()) + std::abs(m.g - bareMoss.g), 30);
    // Water: bluer than red, and not the bare colour.
    EXPECT_GT(p.b, p.r);
    EXPECT_GT(std::abs(p.r - barePool.r) + std::abs(p.g - barePool.g) + std::abs(p.b - barePool.b), 30);
    UnloadImage(close);
}

TEST_F(DressedArenaFrame, TheCrossingDrawsItsPassesAndItsSparks) {
    namespace ri = infra::render_internal;
    Install(&zm_tools::BuildDuelArena);
    Image left = Pass({600.0f, 900.0f});
    Keep(left, "traverse-left");
    UnloadImage(left);
    Image middle = Look({1280.0f, 1000.0f});
    Keep(middle, "traverse-middle");
    UnloadImage(middle);
    const ri::WorldCensus c = ri::ReadWorldCensus(*state, visual);
    std::printf("%s", ri::WorldCensusJson(c).c_str());
    const std::pair<const char*, uint64_t> drawn[] = {
        {"background decor", c.decorBackground}, {"terrain decor", c.decorTerrain},
        {"foreground decor", c.decorForeground}, {"atmosphere layers", c.atmosphere},
        {"wind decor", c.windDecor},             {"stone pages", c.stonePages},
        {"halos", c.halos},                      {"brazier fires", c.brazierFires},
        {"moss supports", c.mossSupports},       {"ambient sparks", c.ambience},
    };
    for (const auto& [name, value] : drawn) EXPECT_GT(value, 0u) << name;
    EXPECT_EQ(c.braziers, 4u);
    EXPECT_EQ(c.liquidBasins, 1u);
}

// The programs a player's frame has besides those the world frame loads.
struct PostEffectPrograms {
    explicit PostEffectPrograms(infra::render_internal::RenderState& s) : state(s) {
        infra::render_internal::LoadPostProcessResources(state);
        infra::render_internal::LoadChromaticShader(state);
        infra::render_internal::LoadExplosionShader(state);
    }
    ~PostEffectPrograms() {
        infra::render_internal::UnloadExplosionShader(state);
        infra::render_internal::UnloadChromaticShader(state);
        infra::render_internal::UnloadPostProcessResources(state);
    }
    infra::render_internal::RenderState& state;
};

// A grenade's blast below the moon, right of the brazier on the left
// ledge, with the post effects a player has on except the two that move
// every pixel on purpose (camera shake and colour fringes). Through the
// whole shock wave the frame away from it stays what it is at the same
// moment without the blast: no light of a map lamp shows where the screen
// has none, and the moon and the flame keep their glow. The scene clock
// stands still; lights and halos the arena finishes building on its own
// time may land between two frames, so each frame of the wave is held
// against the blast-free frames drawn just before and just after it.
TEST_F(DressedArenaFrame, AShockWaveChangesNothingAwayFromItsBlast) {
    namespace ri = infra::render_internal;
    const PostEffectPrograms programs(*state);
    state->quality.cameraShakeEnabled = false;
    state->quality.chromaticAberrationEnabled = false;
    hud.showFps = false;
    Install(&zm_tools::BuildClassicArena);
    state->camera.target = {1000.0f, 700.0f};
    state->camera.zoom = kGameZoom * kViewScale;
    auto frame = [&](float step) {
        state->frameStep = step;
        ri::DrawWorld(game, visual, -1, hud, nullptr, *state);
        return ImageCopy(world_frame_test::PresentedFrame());
    };
    for (int i = 0; i < 4; ++i) {
        state->sceneTimeOverride += 0.02;
        UnloadImage(frame(0.02f));
    }
    Image previous = frame(0.0f);
    Keep(previous, "ziv5-before-blast");
    const Vector2 at = GetScreenToWorld2D(Vector2{0.62f * kViewWidth, 0.78f * kViewHeight}, state->camera);
    core::ecs_internal::Explode(*game.world, game, {at.x, at.y}, 0, {}, 0.0f, 1, {}, {}, 0.0f);
    const auto differs = [](Color a, Color b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 48;
    };
    // The longest step a frame takes: seven frames over the wave's 0.36 s.
    for (int i = 0; i < 7 && !HasFailure(); ++i) {
        Image during = frame(0.05f);
        Keep(during, "ziv5-blast-" + std::to_string(i));
        ri::ExplosionRenderState* blast = nullptr;
        for (ri::ExplosionRenderState& e : state->projectileEffects.explosions) {
            if (e.active) blast = &e;
        }
        EXPECT_TRUE(blast != nullptr && state->post.shockwaveCount == 1) << "frame " << i;
        // The wave's own reach, and the few pixels the glow spreads past it.
        ri::PixelBox near = ri::ShockwaveReach(*state, kViewWidth, kViewHeight);
        constexpr int kGlowSpread = 8;
        near = {near.x0 - kGlowSpread, near.y0 - kGlowSpread, near.x1 + kGlowSpread, near.y1 + kGlowSpread};
        if (blast != nullptr) blast->active = false;
        Image next = frame(0.0f);
        if (blast != nullptr) blast->active = true;
        int far = 0, changed = 0;
        for (int y = 0; y < kViewHeight; ++y) {
            for (int x = 0; x < kViewWidth; ++x) {
                if (x >= near.x0 && x < near.x1 && y >= near.y0 && y < near.y1) continue;
                const Color c = GetImageColor(during, x, y);
                ++far;
                changed += differs(c, GetImageColor(previous, x, y)) && differs(c, GetImageColor(next, x, y));
            }
        }
        std::printf("frame %d: %d of %d pixels away from the wave changed\n", i, changed, far);
        EXPECT_LT(changed, far / 500) << "frame " << i;
        UnloadImage(during);
        UnloadImage(previous);
        previous = next;
    }
    UnloadImage(previous);
}

}  // namespace
