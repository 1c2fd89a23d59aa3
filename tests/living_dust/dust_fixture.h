#pragma once

// The test program's shared window (the dust reads the screen size), the
// rules the dust reads replaced by a copy the test may change, and a small
// lit scene.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_shape.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/world/living_world_effects.h"
#include "tests/raylib/display.h"

namespace dust_test {

namespace ri = infra::render_internal;

inline constexpr uint32_t kBackgroundLayer = 1;
inline constexpr uint32_t kTerrainLayer = 2;
inline constexpr uint32_t kForegroundLayer = 3;

inline uint32_t Lowbias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

inline core::MapShape Box(float x, float y, float w, float h) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return shape;
}

// A floor whose top is y 60 and a pillar over x 40..60 up to y -40.
inline core::GameMap FloorMap() {
    core::GameMap map;
    map.vectorMode = true;
    for (core::MapShape shape : {Box(-2000, 60, 4000, 40), Box(40, -40, 20, 100)}) {
        EXPECT_TRUE(core::PrepareShape(shape));
        map.shapes.push_back(std::move(shape));
    }
    return map;
}

inline application::MapLight Light(float x, float y, float radius, uint32_t layer = 0,
                                   uint32_t color = 0xFFD08CFFu, float intensity = 1.0f) {
    application::MapLight light;
    light.position = {x, y};
    light.radius = radius;
    light.intensity = intensity;
    light.color = color;
    light.layer = layer;
    return light;
}

inline ri::PointLightData PointLights(std::initializer_list<std::array<float, 4>> lights) {
    ri::PointLightData data;
    for (const auto& l : lights) {
        const int i = data.count++;
        data.positions[i] = {l[0], l[1]};
        data.radii[i] = l[2];
        data.intensities[i] = l[3];
        data.colors[i] = {0.4f, 0.8f, 1.0f};
    }
    return data;
}

class DustTest : public zm_test::WindowTest {
protected:
    // A new window is a new context, for which the software rasteriser starts
    // over; what a test loads on it goes back in its TearDown.
    void SetUp() override {
        ASSERT_TRUE(zm_test::OpenSharedWindow(kWidth, kHeight, "test"));
        previous = ri::SetDustRulesForTesting(&rules);
        camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera.target = {0.0f, 0.0f};
        camera.zoom = 1.0f;
        ForgetFallback();
    }

    void TearDown() override {
        ri::FinishLivingWorldDust(state);
        state.decorLighting.reset();  // its GPU objects go back while the window is open
        state.dust.reset();
        ri::SetDustRulesForTesting(previous);
        ForgetFallback();
    }

    // The state of the calls without a render state outlives each test.
    static void ForgetFallback() {
        ri::DustRenderState& fallback = ri::LivingWorldDustState(nullptr);
        for (ri::DustPool& pool : fallback.pools) pool.count = 0;
        fallback.cacheValid = false;
    }

    // One plane computed and drawn into an offscreen frame; returns its draw list.
    const ri::DustPlaneDraw& Plane(application::LayerPlane plane, float time, ri::MapVisualRenderState* with,
                                   const ri::PointLightData& lights = {}, uint32_t budget = 384) {
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawLightDust(map, visual, camera, time, plane, lights, budget, stats, with);
        EndDrawing();
        return ri::LivingWorldDustState(with).planeDraws[static_cast<int>(plane)];
    }

    ri::LivingWorldRules rules;
    const ri::LivingWorldRules* previous = nullptr;
    core::GameMap map = FloorMap();
    application::MapVisual visual;
    Camera2D camera{};
    ri::MapVisualRenderState state;
    ri::LivingWorldStats stats;
};

}  // namespace dust_test
