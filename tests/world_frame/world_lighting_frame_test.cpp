// The vegetation lighting frame of a world frame with plant lighting off:
// without point occlusion the background decor gets no point lights, while
// every pass after the map pass has them. The rules are read once per
// process, so this suite runs in a process of its own (ALONE in
// tests/CMakeLists.txt) with its own rules file.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "infra/frame/draw_world.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/world/world_frame.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

namespace ri = infra::render_internal;

// The point lights the lighting frame holds as each capture slot opens.
struct LightingAtSlots {
    const ri::RenderState* state = nullptr;
    int atBackground = -1;
    int atTerrainLayers = -1;
};

void RecordLighting(void* user, uint64_t, uint64_t slot, int phase) {
    auto& seen = *static_cast<LightingAtSlots*>(user);
    if (phase != 1 || !seen.state->vectorMap) return;
    const int count = seen.state->vectorMap->visualState.vegetationLightingFrame.lightCount;
    if (slot == ri::kCaptureBackground) seen.atBackground = count;
    if (slot == ri::kCaptureTerrainLayers) seen.atTerrainLayers = count;
}

class WorldLightingFrame : public WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        rules_ = ::testing::TempDir() + "world_lighting_frame_rules.json";
        if (std::FILE* file = std::fopen(rules_.c_str(), "w")) {
            std::fputs(R"({"schema": 1, "plantLighting": {"enabled": false}})", file);
            std::fclose(file);
        }
        setenv("ZELMORAN_LIVING_WORLD_RULES", rules_.c_str(), 1);
        if (ri::LivingRules().plantLighting) GTEST_SKIP() << "the rules were read before this test";
    }
    void TearDown() override {
        ri::GetRenderCaptureObserverBinding() = {};
        std::remove(rules_.c_str());
        WorldWindowTest::TearDown();
    }
    std::string rules_;
};

TEST_F(WorldLightingFrame, WithoutPointOcclusionOnlyThePassesAfterTheMapPassAreLit) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    game.world->SpawnPlayerEntity(0, "local", {160.0f, 120.0f});  // a living robot carries a light
    LightingAtSlots seen;
    seen.state = state.get();
    ri::GetRenderCaptureObserverBinding() = {&RecordLighting, &seen};
    state->renderCapture.enabled = true;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        seen.atBackground = seen.atTerrainLayers = -1;
        ri::DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
        EXPECT_EQ(seen.atBackground, 0) << "the background decor took lights nothing occluded";
        EXPECT_GT(seen.atTerrainLayers, 0);
    }
}

}  // namespace
}  // namespace world_frame_test
