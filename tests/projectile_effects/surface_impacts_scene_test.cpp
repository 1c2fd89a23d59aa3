// An explosion against a stone wall through the whole world frame, with every
// post-process program loaded: the chips, the shock wave's ripple and, once
// the burst is over, the scorch, each found where it must be by comparing the
// frame with the same frame without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/game_map.h"
#include "infra/frame/draw_world.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/surface_impacts.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_frame.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tests/projectile_effects/projectile_effects_fixture.h"

namespace projectile_effects_test {
namespace {

core::MapShape SceneBox(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

float SceneHash(uint32_t n, uint32_t seed) {
    uint32_t bits = (n * 0x9E3779B9u) ^ (seed * 0x85EBCA6Bu);
    bits ^= bits >> 16;
    bits *= 0x7FEB352Du;
    bits ^= bits >> 15;
    bits *= 0x846CA68Bu;
    bits ^= bits >> 16;
    return static_cast<float>(bits & 0xFFFFFFu) / 16777216.0f;
}

int Difference(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A stone wall right of x = 0 and a floor on its left whose top is y = 50.
class SurfaceImpactsScene : public player_pass_test::PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        infra::render_internal::LoadExplosionShader(*state);
        infra::render_internal::LoadPostProcessResources(*state);
        infra::render_internal::LoadBlurResources(*state);
        infra::render_internal::LoadChromaticShader(*state);
        infra::render_internal::LoadMotionBlurShader(*state);
        state->sceneTimeOverride = 10.0;
        // Only the ripple may change the composite: no bloom, aberration, CRT or shake.
        state->quality.bloomEnabled = false;
        state->quality.chromaticAberrationEnabled = false;
        state->quality.crtEnabled = false;
        state->quality.motionBlurEnabled = false;
        state->quality.cameraShakeEnabled = false;
        core::GameMap map;
        map.vectorMode = true;
        map.shapes = {SceneBox(0.0f, -400.0f, 400.0f, 800.0f), SceneBox(-400.0f, 50.0f, 400.0f, 350.0f)};
        core::InstallMap(game, std::move(map));
        visual.appearances.resize(2);
        visual.appearances[0].material.enabled = true;
        visual.appearances[0].material.kind = 1;  // stone
        state->camera.target = {-50.0f, 10.0f};  // with no local player the camera stays
        hud.showFps = false;  // the read-out would change from frame to frame
    }
    void TearDown() override {
        infra::render_internal::UnloadChromaticShader(*state);
        infra::render_internal::UnloadMotionBlurShader(*state);
        infra::render_internal::UnloadPostProcessResources(*state);
        infra::render_internal::UnloadBlurResources(*state);
        infra::render_internal::UnloadExplosionShader(*state);
        PlayerPassWindow::TearDown();
    }

    Image Frame(float step) {
        state->frameStep = step;
        state->sceneTimeOverride += step;
        infra::render_internal::DrawWorld(game, visual, -1, hud, nullptr, *state);
        return ImageCopy(world_frame_test::PresentedFrame());
    }

    // Draws the still scene until every stone page it asks for is on the GPU:
    // a page arriving between two compared frames would change the wall.
    void SettleStonePages() {
        for (int i = 0; i < 3000; ++i) {
            UnloadImage(Frame(0.0f));
            const auto& map = state->vectorMap;
            const auto* cache = map ? map->visualState.stoneTextures.get() : nullptr;
            if (cache && !cache->Busy()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the stone pages never settled";
    }

    Vector2 Screen(core::Vec2 world) const { return GetWorldToScreen2D(Vector2{world.x, world.y}, state->camera); }
    Color At(const Image& image, core::Vec2 world) const {
        const Vector2 s = Screen(world);
        return GetImageColor(image, static_cast<int>(s.x), static_cast<int>(s.y));
    }
    static void Save(const Image& image, const char* name) {
        if (const char* folder = std::getenv("ZM_EFFECT_SHOTS")) {
            ExportImage(image, (std::string(folder) + "/" + name).c_str());
        }
    }

    application::MapVisual visual;
};

TEST_F(SurfaceImpactsScene, AnExplosionOnAStoneWallShowsChipsARippleAndThenItsScorch) {
    SettleStonePages();
    Image before = Frame(0.02f);
    game.explosions[0] = core::ExplosionMarker{{0.0f, 0.0f}, 0.3f, 0, true};
    for (int i = 0; i < 6; ++i) UnloadImage(Frame(0.02f));
    const auto& impact = state->projectileEffects.impacts.slots[0];
    ASSERT_TRUE(impact.active);
    ASSERT_NEAR(impact.age, 0.1f, 1e-4f);
    ASSERT_FLOAT_EQ(impact.normal.x, -1.0f);
    ASSERT_EQ(impact.shape, 0);
    ASSERT_TRUE(impact.collision.complete);
    ASSERT_EQ(state->post.shockwaveCount, 1);

    // The same moment drawn again (a step of 0 moves nothing), then without chips, then without the composite.
    Image full = Frame(0.0f);
    Save(full, "impact_scene.png");
    auto& collision = state->projectileEffects.impacts.slots[0].collision;
    const int32_t triangles = collision.count;
    collision.count = 0;
    Image noChips = Frame(0.0f);
    collision.count = triangles;
    state->compositeShader.ready = false;
    Image noRipple = Frame(0.0f);
    state->compositeShader.ready = true;

    // Chip 0 at 0.1 s.
    const uint32_t seed = impact.number & 0xFFFFFFu;
    const float t = impact.age;
    const core::Vec2 n = impact.normal, tangent{-n.y, n.x};
    const float speed = 36.0f + 69.0f * SceneHash(2, seed), side = -85.0f + 170.0f * SceneHash(3, seed);
    const core::Vec2 chip{impact.chipOrigin.x + (n.x * speed + tangent.x * side) * t,
                          impact.chipOrigin.y + (n.y * speed + tangent.y * side) * t + 90.0f * t * t};
    EXPECT_GT(Difference(At(full, chip), At(noChips, chip)), 30);

    // The ripple: the floor's edge moves where the ring crosses it, and nothing moves well outside the ring.
    const auto& wave = state->post.shockwaves[0];
    const Vector2 centre = Screen({0.0f, 0.0f});
    const float ring = wave.radius, reach = wave.radius + wave.width + wave.strength + 2.0f;
    int moved = 0, still = 0, stirred = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float d = std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y);
            const int diff = Difference(GetImageColor(full, x, y), GetImageColor(noRipple, x, y));
            if (std::fabs(d - ring) < wave.width && diff > 20) ++moved;
            if (d > reach) {
                ++still;
                if (diff > 6 && stirred++ == 0) ADD_FAILURE() << "moved outside the ring at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(moved, 0);
    EXPECT_GT(still, 1000);
    EXPECT_EQ(stirred, 0);

    // Past the burst the scorch stays on the wall around the contact and nowhere else.
    for (auto& e : state->projectileEffects.explosions) e.active = false;
    state->projectileEffects.impacts.slots[0].age = 5.0f;
    Image scorched = Frame(0.0f);
    Save(scorched, "impact_scorch.png");
    const core::Vec2 inside{6.0f, 0.0f}, far{6.0f, -120.0f};
    const Color a = At(scorched, inside), b = At(before, inside);
    EXPECT_LT(a.r + a.g + a.b + 20, b.r + b.g + b.b);
    EXPECT_LE(Difference(At(scorched, far), At(before, far)), 6);
    for (Image* image : {&before, &full, &noChips, &noRipple, &scorched}) UnloadImage(*image);
}

}  // namespace
}  // namespace projectile_effects_test
