// The five render counters on the OpenGL path: what each kind of GL work adds.
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include <glad/gl.h>

// Core in GL 4.6 and the anisotropic filtering extensions, not in the 3.3 header.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

#include <functional>
#include <vector>

namespace zm_test {
namespace {

using RlglCountersTest = WindowTest;

// The field order matches the array filled in Read and the braces of the case table: draws,
// triangles, vertices, binds, uploads.
struct Counts {
    unsigned long long draws = 0, triangles = 0, vertices = 0, binds = 0, uploads = 0;
};

// Returns running totals, so the cost of one piece of work is the difference between two readings.
Counts Read() {
    unsigned long long v[5] = {};
    ZelmoranReadRenderCounters(v, 5);
    return Counts{ v[0], v[1], v[2], v[3], v[4] };
}

// Submits one batch and flushes it at once, so its work is counted before the caller reads again.
// Vertices stand four to a row, 10 apart (number 5 is at 10,10); a quad made of one row has no
// area, which does not matter because the counters follow what is submitted, not the pixels
// covered.
void BatchOf(int mode, int vertices) {
    rlBegin(mode);
    rlColor4ub(255, 255, 255, 255);
    for (int i = 0; i < vertices; i++) rlVertex2f((float)(i % 4) * 10.0f, (float)(i / 4) * 10.0f);
    rlEnd();
    rlDrawRenderBatchActive();
}

TEST_F(RlglCountersTest, EachKindOfWorkAddsWhatItSubmits) {
    // Three RGBA levels back to back: 64 + 16 + 4 pixels of 4 bytes, 336 bytes in all.
    std::vector<unsigned char> levels((8 * 8 + 4 * 4 + 2 * 2) * 4, 200);
    struct Case {
        const char *what;
        std::function<void()> run;
        Counts expected;
    };
    // Instances multiply the work: 6 vertices times 10 instances are 60 vertices and 20 triangles
    // in one draw. A call that draws nothing still counts as a draw, while flushing an empty batch
    // does not.
    const std::vector<Case> cases = {
        { "empty array draw", [] { rlDrawVertexArray(0, 0); }, { 1, 0, 0, 0, 0 } },
        { "instanced draw", [] { rlDrawVertexArrayInstanced(0, 6, 10); }, { 1, 20, 60, 0, 0 } },
        { "instanced draw without instances", [] { rlDrawVertexArrayInstanced(0, 6, 0); }, { 1, 0, 0, 0, 0 } },
        // A quad run is drawn as indexed triangles: 8 vertices, 12 indices.
        { "batch of two quads", [] { BatchOf(RL_QUADS, 8); }, { 1, 4, 12, 2, 0 } },
        { "batch of five lines", [] { BatchOf(RL_LINES, 10); }, { 1, 0, 10, 2, 0 } },
        { "batch of two triangles", [] { BatchOf(RL_TRIANGLES, 6); }, { 1, 2, 6, 2, 0 } },
        // An extra sampler's texture is bound once more for the flush.
        { "batch with an extra texture",
          [] {
              rlSetUniformSampler(-1, rlGetTextureIdDefault());
              BatchOf(RL_QUADS, 4);
          },
          { 1, 2, 6, 3, 0 } },
        { "empty batch", [] { rlDrawRenderBatchActive(); }, { 0, 0, 0, 0, 0 } },
        { "full-screen quad", [] { rlLoadDrawQuad(); }, { 1, 2, 4, 0, 0 } },
        { "texture parameter", [] { rlTextureParameters(rlGetTextureIdDefault(), RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP); }, { 0, 0, 0, 2, 0 } },
        { "three levels with data",
          [&levels] {
              // Each level with data counts as one upload; the case below, without data, has none.
              unsigned int id = rlLoadTexture(levels.data(), 8, 8, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 3);
              rlUnloadTexture(id);
          },
          { 0, 0, 0, 3, 3 } },
        { "storage without data",
          [] {
              unsigned int id = rlLoadTexture(nullptr, 8, 8, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
              rlUnloadTexture(id);
          },
          { 0, 0, 0, 3, 0 } },
    };
    BeginDrawing();
    // Sends out anything already batched, which would otherwise be counted against the first case
    // that flushes.
    rlDrawRenderBatchActive();
    for (const Case &c : cases) {
        Counts before = Read();
        c.run();
        Counts after = Read();
        EXPECT_EQ(after.draws - before.draws, c.expected.draws) << c.what;
        EXPECT_EQ(after.triangles - before.triangles, c.expected.triangles) << c.what;
        EXPECT_EQ(after.vertices - before.vertices, c.expected.vertices) << c.what;
        EXPECT_EQ(after.binds - before.binds, c.expected.binds) << c.what;
        EXPECT_EQ(after.uploads - before.uploads, c.expected.uploads) << c.what;
    }
    EndDrawing();
}

TEST_F(RlglCountersTest, ResetStartsEveryCounterAtZero) {
    BeginDrawing();
    DrawRectangle(0, 0, 10, 10, RED);
    EndDrawing();
    ZelmoranResetRenderCounters();
    Counts c = Read();
    // The counts are unsigned, so no negative one can hide another: a zero sum means five zeros.
    EXPECT_EQ(c.draws + c.triangles + c.vertices + c.binds + c.uploads, 0u);
}

// The native back ends drop anisotropy at every parameter change; OpenGL must agree.
TEST_F(RlglCountersTest, EveryTextureParameterStartsFromNoAnisotropy) {
    float limit = 0.0f;
    // A driver that does not know this name leaves limit at 0, and the test is skipped.
    glGetFloatv(kMaxTextureMaxAnisotropy, &limit);
    if (limit < 8.0f) GTEST_SKIP() << "no anisotropic filtering on this driver";
    unsigned int id = rlGetTextureIdDefault();
    // Asks GL itself for the value. The query works on the bound texture, so the texture is bound
    // for it and unbound again.
    auto anisotropy = [id] {
        float value = 0.0f;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameterfv(GL_TEXTURE_2D, kTextureMaxAnisotropy, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    };
    rlTextureParameters(id, RL_TEXTURE_FILTER_ANISOTROPIC, 8);
    EXPECT_FLOAT_EQ(anisotropy(), 8.0f);
    // Changing only the wrap mode must bring the 8 set above back to 1, the value for no
    // anisotropy.
    rlTextureParameters(id, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_REPEAT);
    EXPECT_FLOAT_EQ(anisotropy(), 1.0f);
}

}  // namespace
}  // namespace zm_test
