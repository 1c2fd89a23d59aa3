// The neon trails on llvmpipe: the float history read back after real
// updates, the cuts a long frame and a teleport make, the ribbons on screen,
// and the GPU state around the draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "infra/render/assets/colorway_palette.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/terrain/gpu_state.h"
#include "raylib_core/rlgl.h"
#include "tests/player_pass/player_pass_fixture.h"

namespace player_pass_test {
namespace {

namespace ri = infra::render_internal;
using ri::NeonTrailInputs;
using ri::PlayerNeonTrailState;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSlot = 2;
constexpr int kChestRow = 4 * kSlot + 3;

struct Texel {
    float x, y, age, strength;
};

class NeonTrails : public PlayerPassWindow {
protected:
    void TearDown() override {
        ri::UnloadPlayerNeonTrails(neon);
        PlayerPassWindow::TearDown();
    }

    // The newest history, row by row.
    std::vector<Texel> History() {
        const RenderTexture& target = neon.history[static_cast<size_t>(neon.current)];
        auto* data = static_cast<float*>(
            rlReadTexturePixels(target.texture.id, ri::kNeonHistoryWidth, ri::kNeonHistoryHeight,
                                PIXELFORMAT_UNCOMPRESSED_R32G32B32A32));
        std::vector<Texel> texels(static_cast<size_t>(ri::kNeonHistoryWidth * ri::kNeonHistoryHeight));
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = {data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]};
        MemFree(data);
        return texels;
    }
    static Texel Cell(const std::vector<Texel>& h, int row, int column) {
        return h[static_cast<size_t>(row * ri::kNeonHistoryWidth + column)];
    }

    // A robot of slot 2 standing straight with its body at `body`.
    static NeonTrailInputs Robot(core::Vec2 body, core::Vec2 velocity, uint32_t revision = 0) {
        NeonTrailInputs inputs{};
        ri::NeonTrailInput& in = inputs[kSlot];
        in.active = true;
        in.motionRevision = revision;
        in.bodyCentre = body;
        in.bodyVelocity = velocity;
        in.headPosition = body + core::Vec2{0.0f, -10.5f};
        in.torsoPosition = body + core::Vec2{0.0f, 4.0f};
        return inputs;
    }
    // The chest light of that robot.
    static core::Vec2 Chest(core::Vec2 body) { return body + core::Vec2{0.0f + 1.8f, 4.0f - 1.6f}; }

    // Frames of a robot running right at 300 units per second from x = 100.
    core::Vec2 Run(int frames, float y = 300.0f) {
        core::Vec2 body{100.0f, y};
        for (int i = 0; i < frames; ++i) {
            body.x = 100.0f + 300.0f * kFrame * static_cast<float>(i);
            ri::UpdatePlayerNeonTrails(neon, Robot(body, {300.0f, 0.0f}), kFrame);
        }
        return body;
    }

    PlayerNeonTrailState neon{};
};

TEST_F(NeonTrails, TheHistoryIsTwoFloatTargetsAndReleasingForgetsEverything) {
    ASSERT_TRUE(ri::EnsurePlayerNeonTrails(neon));
    EXPECT_FALSE(neon.unavailable);
    EXPECT_EQ(neon.history[0].texture.format, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
    EXPECT_EQ(neon.history[1].texture.width, 32);
    EXPECT_EQ(neon.history[1].texture.height, 64);
    EXPECT_EQ(ri::NeonTrailGpuBytes(neon), 65536u);
    for (int32_t location : neon.locations) EXPECT_GE(location, 0);
    PlayerNeonTrailState one{};
    one.history[0].id = 1;
    EXPECT_EQ(ri::NeonTrailGpuBytes(one), 32768u);

    Run(3);
    EXPECT_EQ(neon.playerCount, kSlot + 1);
    ri::UnloadPlayerNeonTrails(neon);
    EXPECT_EQ(neon.current, 0);
    EXPECT_EQ(neon.history[0].id, 0u);
    for (int32_t location : neon.locations) EXPECT_EQ(location, -1);
}

TEST_F(NeonTrails, SamplesAreLaidAt120HzBetweenTheFramesPositions) {
    ASSERT_TRUE(ri::EnsurePlayerNeonTrails(neon));
    const core::Vec2 last = Run(6);
    const std::vector<Texel> h = History();
    // The body and clock of the slot.
    EXPECT_NEAR(Cell(h, 4 * kSlot, 0).x, last.x, 1e-3f);
    EXPECT_EQ(Cell(h, 4 * kSlot, 1).age, 1.0f);  // the live flag
    // Texel 0 is the light now; two samples a frame, newest first, each
    // 1/120 s older and 2.5 units further back.
    const Texel now = Cell(h, kChestRow, 0);
    EXPECT_NEAR(now.x, Chest(last).x, 1e-3f);
    EXPECT_NEAR(now.y, Chest(last).y, 1e-3f);
    EXPECT_NEAR(now.strength, 1.0f, 1e-4f);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        const Texel s = Cell(h, kChestRow, i);
        EXPECT_NEAR(s.age, static_cast<float>(i - 1) / 120.0f, 1e-4f);
        EXPECT_NEAR(s.x, Chest(last).x - 2.5f * static_cast<float>(i - 1), 2e-3f);
        EXPECT_NEAR(s.y, Chest(last).y, 1e-3f);
        EXPECT_NEAR(s.strength, 1.0f, 1e-4f);
    }
    // The first frame cut the history: what lies beyond the five later frames is dead.
    EXPECT_EQ(Cell(h, kChestRow, 11).strength, 0.0f);
    // Slots that never ran have nothing.
    EXPECT_EQ(Cell(h, 4 * 5 + 3, 1).strength, 0.0f);
}

TEST_F(NeonTrails, ALongFrameATeleportOrANewRevisionCutsTheRibbon) {
    ASSERT_TRUE(ri::EnsurePlayerNeonTrails(neon));
    struct Case {
        const char* name;
        float dx;
        float seconds;
        uint32_t revision;
    };
    for (const Case& c : {Case{"0.3 s frame", 5.0f, 0.3f, 0}, Case{"teleport", 200.0f, kFrame, 0},
                          Case{"revision", 5.0f, kFrame, 7}}) {
        SCOPED_TRACE(c.name);
        ri::ResetPlayerNeonTrails(neon);
        const core::Vec2 last = Run(6);
        const core::Vec2 moved = last + core::Vec2{c.dx, 0.0f};
        ri::UpdatePlayerNeonTrails(neon, Robot(moved, {300.0f, 0.0f}, c.revision), c.seconds);
        const std::vector<Texel> h = History();
        EXPECT_NEAR(Cell(h, kChestRow, 0).x, Chest(moved).x, 1e-3f);
        EXPECT_EQ(Cell(h, kChestRow, 0).strength, 0.0f);
        for (int i = 1; i < 32; ++i) {
            EXPECT_EQ(Cell(h, kChestRow, i).strength, 0.0f) << i;
            EXPECT_NEAR(Cell(h, kChestRow, i).age, 1.2f, 1e-5f);
        }
    }
    // Standing still paints nothing.
    ri::ResetPlayerNeonTrails(neon);
    for (int i = 0; i < 4; ++i) ri::UpdatePlayerNeonTrails(neon, Robot({100.0f, 300.0f}, {0.0f, 0.0f}), kFrame);
    EXPECT_EQ(Cell(History(), kChestRow, 1).strength, 0.0f);
}

TEST_F(NeonTrails, ATeleportDropsTheOldRibbonAndDrawsNoSegmentAcrossTheJump) {
    ASSERT_TRUE(ri::EnsurePlayerNeonTrails(neon));
    state->camera.target = {200.0f, 300.0f};
    state->camera.zoom = 1.5f;
    const core::Vec2 last = Run(8);
    // Jump 120 units right and run on for four frames.
    core::Vec2 body = last + core::Vec2{120.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        ri::UpdatePlayerNeonTrails(neon, Robot(body, {300.0f, 0.0f}), kFrame);
        body.x += 5.0f;
    }
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode2D(state->camera);
    ri::DrawPlayerNeonTrails(neon);
    EndMode2D();
    const Image shot = Capture();
    EndDrawing();
    // The jump cut the whole ribbon: the new one glows cyan just behind the
    // robot, nothing spans the jump and the old path is dark.
    const core::Vec2 newest = Chest(body - core::Vec2{5.0f, 0.0f});
    const Color ribbon = At(shot, newest - core::Vec2{6.0f, 0.0f});
    EXPECT_GT(ribbon.b, 100);
    EXPECT_GT(ribbon.g, 80);
    EXPECT_GT(ribbon.b, ribbon.r);
    EXPECT_LT(At(shot, Chest(last) + core::Vec2{60.0f, 0.0f}).b, 10);
    EXPECT_LT(At(shot, Chest(last) - core::Vec2{6.0f, 0.0f}).b, 10);
    // Below the chest light nothing glows.
    EXPECT_LT(At(shot, newest + core::Vec2{-6.0f, 15.0f}).b, 10);
    UnloadImage(shot);
}

TEST_F(NeonTrails, TheAccentIsTheRobotColorwayAndAnUnknownOneIsTheDefault) {
    ASSERT_TRUE(ri::EnsurePlayerNeonTrails(neon));
    struct Case {
        uint8_t colorway;
        int family;  // the tint's family, -1 for the untinted default
    };
    for (const Case& c : {Case{0, -1}, Case{5, 5}, Case{15, 15}, Case{16, -1}, Case{255, -1}}) {
        SCOPED_TRACE(static_cast<int>(c.colorway));
        NeonTrailInputs inputs = Robot({100.0f, 300.0f}, {0.0f, 0.0f});
        inputs[kSlot].colorway = c.colorway;
        ri::UpdatePlayerNeonTrails(neon, inputs, kFrame);
        const auto& accent = neon.accents[kSlot];
        EXPECT_EQ(accent[3], c.family < 0 ? 0.0f : 1.0f);
        const Color expected = ri::GetColorwayPalette(c.family < 0 ? 0 : c.family).accent;
        EXPECT_FLOAT_EQ(accent[0], expected.r / 255.0f);
        EXPECT_FLOAT_EQ(accent[1], expected.g / 255.0f);
        EXPECT_FLOAT_EQ(accent[2], expected.b / 255.0f);
    }
    // A slot not drawn this frame keeps the accent it had.
    NeonTrailInputs tinted = Robot({100.0f, 300.0f}, {0.0f, 0.0f});
    tinted[kSlot].colorway = 5;
    ri::UpdatePlayerNeonTrails(neon, tinted, kFrame);
    ri::UpdatePlayerNeonTrails(neon, NeonTrailInputs{}, kFrame);
    EXPECT_EQ(neon.accents[kSlot][3], 1.0f);
}

TEST_F(NeonTrails, TheDrawLeavesTheGpuStateAsItFoundIt) {
    ASSERT_TRUE(ri::EnsurePlayerNeonTrails(neon));
    Run(4);
    BeginDrawing();
    BeginMode2D(state->camera);
    rlEnableScissorTest();
    rlScissor(10, 20, 200, 100);
    rlEnableBackfaceCulling();
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE, RL_FUNC_ADD, RL_FUNC_ADD);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    const ri::GpuState before = ri::GpuState::Capture();
    ri::DrawPlayerNeonTrails(neon);
    const ri::GpuState after = ri::GpuState::Capture();
    rlDisableScissorTest();
    EndMode2D();
    EndDrawing();
    EXPECT_EQ(after.framebuffer, before.framebuffer);
    EXPECT_EQ(after.viewport, before.viewport);
    EXPECT_EQ(after.scissor, before.scissor);
    EXPECT_EQ(after.program, before.program);
    EXPECT_EQ(after.vertexArray, before.vertexArray);
    EXPECT_EQ(after.arrayBuffer, before.arrayBuffer);
    EXPECT_EQ(after.activeTexture, before.activeTexture);
    EXPECT_EQ(after.textures[0], before.textures[0]);
    EXPECT_EQ(after.blend, before.blend);
    EXPECT_EQ(after.clearColor, before.clearColor);
    EXPECT_EQ(after.scissorTest, before.scissorTest);
    EXPECT_EQ(after.blending, before.blending);
    EXPECT_EQ(after.depthTest, before.depthTest);
    EXPECT_EQ(after.culling, before.culling);
    EXPECT_EQ(std::memcmp(&after.projection, &before.projection, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&after.modelview, &before.modelview, sizeof(Matrix)), 0);
    EXPECT_TRUE(before.scissorTest);
    EXPECT_TRUE(before.culling);

    // Without players nothing happens at all.
    PlayerNeonTrailState idle = neon;
    idle.playerCount = 0;
    ri::DrawPlayerNeonTrails(idle);
}

}  // namespace
}  // namespace player_pass_test
