/*
 * Draws a synthetic wind decor in a real window and checks that recording and replaying it changes
 * nothing on screen. DrawDecor emits the same three segments in every case; whether a
 * WindRecording is alive on the calling thread decides if they are drawn or stored in its
 * WindDecorRecord. Frame uses both routes and captures the picture for a byte comparison. The
 * other tests record on two threads at once and compare a patch with the wind disabled to an
 * ordinary sprite.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "application/wind.h"
#include "infra/render/living/gl/wind_emission.h"
#include "infra/render/living/wind_grids.h"
#include "raylib_core/raylib.h"
#include "tests/raylib/display.h"

namespace {

using infra::render_internal::BuildWindPatchMesh;
using infra::render_internal::DrawWindPatch;
using infra::render_internal::EmitBegin;
using infra::render_internal::EmitEnd;
using infra::render_internal::EmitSprite;
using infra::render_internal::EmitVertex;
using infra::render_internal::IsRecordingWind;
using infra::render_internal::ReplayWindDecor;
using infra::render_internal::WindDecorRecord;
using infra::render_internal::WindMeshMode;
using infra::render_internal::WindPatchMesh;
using infra::render_internal::WindRecording;

// The anchor is the middle of the bottom edge of the patch DrawDecor draws: 80 wide from x gives x
// + 40, and 160 high from y 40 gives 200. The axis has length 1 (0.36 + 0.64) and leans right,
// with up being negative y.
application::WindBinding Slanted(float x) {
    application::WindBinding b;
    b.anchor = {x + 40.0f, 200.0f};
    b.axis = {0.6f, -0.8f};
    b.reach = 120.0f;
    b.amplitude = 12.0f;
    b.stiffness = 0.2f;
    return b;
}

// A swaying patch, a plain sprite, and a second patch with another tint: the
// segments of one wind decor in their drawing order.
void DrawDecor(Texture2D texture, float x, float time) {
    const application::WindSettings wind;
    WindPatchMesh mesh;
    BuildWindPatchMesh(wind, texture.width, texture.height, {0.0f, 0.0f, 16.0f, 16.0f}, {x, 40.0f, 80.0f, 160.0f},
                       Slanted(x), time, mesh, WindMeshMode::Merged);
    EmitBegin(texture, WHITE);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        // Four floats make one vertex. The last two are its position, which is why the second
        // patch shifts just those.
        const float* v = &mesh.vertices[i * 4];
        EmitVertex(v[0], v[1], v[2], v[3]);
    }
    EmitEnd();
    // The negative source width asks for a mirrored picture, as in raylib, and the origin {24, 24}
    // is the middle of the 48 by 48 destination.
    EmitSprite(texture, {0.0f, 0.0f, -16.0f, 16.0f}, {x + 20.0f, 120.0f, 48.0f, 48.0f}, {24.0f, 24.0f}, 30.0f,
               Color{255, 255, 255, 200});
    // Reuses the same mesh 40 to the right and 20 lower, so segments 0 and 2 of a record must have
    // equal vertex counts.
    EmitBegin(texture, Color{255, 128, 64, 255});
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const float* v = &mesh.vertices[i * 4];
        EmitVertex(v[0], v[1], v[2] + 40.0f, v[3] + 20.0f);
    }
    EmitEnd();
}

class WindReplayWindow : public zm_test::WindowTest {
protected:
    // The base class goes first because loading a texture needs the window's graphics context; for
    // the same reason TearDown unloads the texture before calling the base.
    void SetUp() override {
        zm_test::WindowTest::SetUp();
        Image checker = GenImageChecked(16, 16, 4, 4, Color{20, 200, 60, 255}, Color{230, 230, 30, 255});
        texture_ = LoadTextureFromImage(checker);
        UnloadImage(checker);
    }
    void TearDown() override {
        UnloadTexture(texture_);
        zm_test::WindowTest::TearDown();
    }
    // Draws one frame at the given time, directly or through a record. The caller owns the
    // returned image and must unload it.
    Image Frame(bool replay, float time) {
        BeginDrawing();
        ClearBackground(BLACK);
        if (replay) {
            WindDecorRecord record;
            {
                // The inner block ends the recording before the replay starts, so the replayed
                // segments go to the screen and not into a record.
                WindRecording recording(record);
                DrawDecor(texture_, 60.0f, time);
            }
            EXPECT_EQ(record.segments.size(), 3u);
            ReplayWindDecor(record);
        } else {
            DrawDecor(texture_, 60.0f, time);
        }
        // Captured before EndDrawing, which swaps the buffers.
        Image image = Capture();
        EndDrawing();
        return image;
    }
    Texture2D texture_{};
};

TEST_F(WindReplayWindow, AReplayedRecordDrawsTheSamePixelsAsDrawingDirectly) {
    for (float time : {0.0f, 1.9f}) {
        Image direct = Frame(false, time);
        Image replayed = Frame(true, time);
        ASSERT_EQ(direct.width, replayed.width);
        ASSERT_EQ(direct.height, replayed.height);
        // Four bytes per pixel. The sizes are asserted first because memcmp would otherwise read
        // past the end of the smaller image.
        const size_t bytes = static_cast<size_t>(direct.width) * static_cast<size_t>(direct.height) * 4;
        EXPECT_EQ(std::memcmp(direct.data, replayed.data, bytes), 0);
        // Something was drawn: the patch's middle is not the background.
        const Color inside = zm_test::PixelAt(direct, 100, 150);
        // The patch at rest spans x 60 to 140 and y 40 to 200, so (100, 150) is well inside.
        // Without this check two black frames would pass as equal.
        EXPECT_FALSE(inside.r == 0 && inside.g == 0 && inside.b == 0);
        UnloadImage(direct);
        UnloadImage(replayed);
    }
}

TEST_F(WindReplayWindow, TwoThreadsRecordTwoDecorsAtOnce) {
    WindDecorRecord first;
    WindDecorRecord second;
    // The recording is created inside the lambda, so it belongs to the thread that runs it. A
    // worker has no graphics context, so DrawDecor has to store its segments there and not draw
    // them.
    const auto record = [this](WindDecorRecord& into, float x) {
        WindRecording recording(into);
        EXPECT_TRUE(IsRecordingWind());
        DrawDecor(texture_, x, 0.8f);
    };
    // std::thread copies its arguments, so std::ref is needed for the worker to fill the caller's
    // record.
    std::thread a(record, std::ref(first), 20.0f);
    std::thread b(record, std::ref(second), 180.0f);
    a.join();
    b.join();
    EXPECT_FALSE(IsRecordingWind());
    ASSERT_EQ(first.segments.size(), 3u);
    ASSERT_EQ(second.segments.size(), 3u);
    EXPECT_TRUE(first.segments[1].sprite);
    EXPECT_EQ(first.segments[0].vertexCount, first.segments[2].vertexCount);
    EXPECT_EQ(first.vertices.size(), second.vertices.size());
    // Each record holds its own decor: the second stands 160 units to the right.
    EXPECT_FLOAT_EQ(second.segments[1].destination.x - first.segments[1].destination.x, 160.0f);
    // Index 2 is the x of the first vertex, which depends on where the decor stands.
    EXPECT_NE(first.vertices[2], second.vertices[2]);

    // The main thread records the same as a worker did.
    WindDecorRecord again;
    record(again, 20.0f);
    EXPECT_EQ(again.vertices, first.vertices);
}

TEST_F(WindReplayWindow, AStillPatchMatchesThePlainSprite) {
    application::WindSettings off;
    off.enabled = false;
    application::WindBinding upright = Slanted(60.0f);
    // Straight up the screen, since y grows downwards.
    upright.axis = {0.0f, -1.0f};
    const Rectangle source{0.0f, 0.0f, 16.0f, 16.0f};
    const Rectangle destination{60.0f, 40.0f, 80.0f, 160.0f};
    for (WindMeshMode mode : {WindMeshMode::Merged, WindMeshMode::Full}) {
        BeginDrawing();
        ClearBackground(BLACK);
        DrawTexturePro(texture_, source, destination, {0.0f, 0.0f}, 0.0f, WHITE);
        Image plain = Capture();
        EndDrawing();
        BeginDrawing();
        ClearBackground(BLACK);
        DrawWindPatch(off, texture_, source, destination, upright, 2.0f, WHITE, mode);
        Image patch = Capture();
        EndDrawing();
        int differing = 0;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                // Allows a difference of 1, where the replay test demands equal bytes: here the
                // two pictures come from different geometry.
                if (!zm_test::ColorNear(zm_test::PixelAt(patch, x, y), zm_test::PixelAt(plain, x, y), 1)) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        // Each texel covers 5 by 10 pixels, so the first 4 by 4 check fills x 60 to 80 and y 40 to
        // 80. (62, 42) lies in it and must have the first check colour, which also rules out two
        // empty frames.
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(patch, 62, 42), Color{20, 200, 60, 255}, 1));
        UnloadImage(plain);
        UnloadImage(patch);
    }
}

}  // namespace
