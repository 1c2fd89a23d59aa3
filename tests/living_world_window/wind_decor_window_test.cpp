/*
 * Draws wind decors in a real window and compares the captured pixels. The fixture opens the
 * window and uploads a checker texture, and Shot turns any drawing code into an image that the
 * test must unload. One path draws a decor directly; the other fills a WindDecorRecord first and
 * replays it, and both must give the same picture. Further tests hold a still decor against a
 * plain DrawTexturePro sprite and record from two threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "application/map_visual.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/gl/wind_decor.h"
#include "infra/render/living/living_rules.h"
#include "raylib_core/raylib.h"
#include "tests/raylib/display.h"

namespace {

using infra::render_internal::DrawWindDecor;
using infra::render_internal::LivingWorldRules;
using infra::render_internal::ParseLivingRules;
using infra::render_internal::RecordWindDecor;
using infra::render_internal::ReplayWindDecor;
using infra::render_internal::WindDecorRecord;
using infra::render_internal::WindMeshMode;

// One rule of each mesh kind that is not the whole-decor grid, on 64 x 64 textures.
const char* const kRules = R"({"schema": 1, "wind": {"strength": 1, "gust": 0.2},
  "assetWind": [
    {"asset": "flag", "anchor": [0.5, 1], "axis": [0, -1],
     "regions": [{"regionOrigin": [0.25, 0], "regionSize": [0.5, 0.5], "anchor": [0.5, 0.5], "axis": [0, -1],
                  "amplitudeWorld": 12, "stiffness": 0}]},
    {"asset": "oak", "motion": "canopy", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 12,
     "canopyFullUntilUV": 0.4, "canopyFixedFromUV": 0.7},
    {"asset": "grass", "anchor": [0.5, 1], "axis": [0, -1], "amplitudeWorld": 12, "stiffness": 0,
     "groundClusters": [{"minX": 0, "maxX": 0.3, "rootUV": [0.15, 1]}, {"minX": 0.6, "maxX": 1, "rootUV": [0.8, 1]}]},
    {"asset": "vine", "motion": "leaf-rig", "rig": {"texture": "assets/environment/vine.png", "atlasSize": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 4, "flutterDegrees": 2,
     "pieces": [{"sourceRect": [0, 0, 32, 32], "origin": [0, 0], "size": [0.5, 0.5], "leaf": true},
                {"sourceRect": [32, 32, 32, 32], "origin": [0.5, 0.5], "size": [0.5, 0.5], "leaf": false}]}},
    {"asset": "reed", "motion": "source-mesh", "sourceMesh": {"columns": 3, "rows": 2, "sourcePixels": [64, 64],
     "sourceChecksum": 1, "angleDegrees": 3, "bones": [{"pivot": [0.5, 1]}],
     "nodes": [[0.8, 0], [1, 0], [1, 0], [0.8, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0]],
     "cells": [1, 0, 1, 1, 1, 1]}}
  ]})";

LivingWorldRules Rules(bool windOn) {
    const auto reading = ParseLivingRules(kRules);
    EXPECT_EQ(reading.failure, "");
    LivingWorldRules rules = reading.rules;
    rules.wind.enabled = windOn;
    return rules;
}

// Centred on (160, 120), the unrotated decor covers x 100 to 220 and y 40 to 200; the pixel
// positions in the tests rely on this. The sway of 8 moves the decor with the empty asset name,
// which matches no rule.
application::MapDecor Decor(const char* asset, float rotation = 0.0f, bool flipX = false) {
    application::MapDecor decor;
    decor.surface.asset = asset;
    decor.position = {160.0f, 120.0f};
    decor.size = {120.0f, 160.0f};
    decor.sway = 8.0f;
    decor.rotation = rotation;
    decor.flipX = flipX;
    return decor;
}

class WindDecorWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        // The window comes first, because uploading a texture needs its GL context; TearDown goes
        // in reverse for the same reason.
        zm_test::WindowTest::SetUp();
        texture_ = Checker(64);
    }
    void TearDown() override {
        UnloadTexture(texture_);
        zm_test::WindowTest::TearDown();
    }
    static Texture2D Checker(int side) {
        // The checks are 8 pixels wide and the first colour fills the top-left one. Neither colour
        // is black, so a decor stands out from the cleared background.
        Image checker = GenImageChecked(side, side, 8, 8, Color{20, 200, 60, 255}, Color{230, 230, 30, 255});
        Texture2D texture = LoadTextureFromImage(checker);
        // The pixels are on the GPU by now, so the CPU copy can go. The returned texture belongs
        // to the caller.
        UnloadImage(checker);
        return texture;
    }
    template <class Draw>
    Image Shot(Draw&& draw) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw();
        // Captured before EndDrawing, which swaps the buffers and leaves the contents of the back
        // buffer undefined.
        Image image = Capture();
        EndDrawing();
        return image;
    }
    Texture2D texture_{};
};

bool SamePixels(const Image& a, const Image& b) {
    // The sizes are compared first, so memcmp runs only on buffers of equal length. It counts four
    // bytes per pixel, so both images must be in a 32-bit format.
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4) == 0;
}

// Counts the pixels that differ by more than the tolerance. The loops follow the size of a, so b
// must be at least as large.
int Differing(const Image& a, const Image& b, int tolerance) {
    int n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!zm_test::ColorNear(zm_test::PixelAt(a, x, y), zm_test::PixelAt(b, x, y), tolerance)) ++n;
        }
    }
    return n;
}

// A recorded decor of every kind, replayed, draws byte for byte what drawing
// it straight away draws, and it differs from the still decor.
TEST_F(WindDecorWindow, ARecordedDecorOfEveryKindReplaysTheSamePixels) {
    const LivingWorldRules rules = Rules(true);
    const LivingWorldRules still = Rules(false);
    for (const char* asset : {"", "flag", "oak", "grass", "vine", "reed"}) {
        for (const float rotation : {0.0f, 12.0f}) {
            // The rotated pass is mirrored too, so two passes cover both the plain and the turned,
            // flipped case.
            const application::MapDecor decor = Decor(asset, rotation, rotation != 0.0f);
            // With an alpha below 255 blending takes part in the comparison: a replay that drew a
            // quad twice or lost the tint would change the pixels.
            const Color tint{255, 255, 255, 230};
            WindDecorRecord record;
            RecordWindDecor(rules, texture_, decor, tint, 1.7f, record);
            ASSERT_FALSE(record.segments.empty()) << asset;
            // A plain sprite would replay correctly without testing any mesh, so the first segment
            // must not be one.
            EXPECT_FALSE(record.segments[0].sprite) << asset;
            Image direct = Shot([&] { DrawWindDecor(rules, texture_, decor, tint, 1.7f, WindMeshMode::Merged); });
            Image replayed = Shot([&] { ReplayWindDecor(record); });
            Image rest = Shot([&] { DrawWindDecor(still, texture_, decor, tint, 1.7f, WindMeshMode::Merged); });
            EXPECT_TRUE(SamePixels(direct, replayed)) << "'" << asset << "' at " << rotation;
            // Guards against an empty success: if the wind moved nothing, the direct and replayed
            // images would match just as well.
            EXPECT_GT(Differing(direct, rest, 2), 20) << "'" << asset << "' does not sway";
            if (rotation == 0.0f) {  // a texel every kind draws: u 1/6, v 1/4
                // Pixel (120, 80) is 20/120 across and 40/160 down. That point avoids the reed's
                // hole, which starts at u 1/3, and lies inside the vine's leaf piece and the first
                // grass cluster.
                const Color drawn = zm_test::PixelAt(direct, 120, 80);
                EXPECT_FALSE(drawn.r == 0 && drawn.g == 0 && drawn.b == 0) << asset;
            }
            UnloadImage(direct);
            UnloadImage(replayed);
            UnloadImage(rest);
        }
    }
}

// Still, the whole-decor grid covers exactly the plain sprite, mirrored too;
// so does a leaf rig whose texture was replaced by one of another size.
TEST_F(WindDecorWindow, AStillDecorMatchesThePlainSprite) {
    const LivingWorldRules still = Rules(false);
    const LivingWorldRules windy = Rules(true);
    // The vine's rig expects a 64 x 64 atlas, so a texture of side 32 makes it fall back to the
    // plain sprite, even under the windy rules.
    Texture2D replaced = Checker(32);
    const struct {
        const char* asset;
        const LivingWorldRules* rules;
        Texture2D texture;
        bool flipX;
    } cases[] = {{"", &still, texture_, false}, {"", &still, texture_, true}, {"vine", &windy, replaced, false}};
    for (const auto& c : cases) {
        const application::MapDecor decor = Decor(c.asset, 0.0f, c.flipX);
        const float w = static_cast<float>(c.texture.width);
        const float h = static_cast<float>(c.texture.height);
        Image plain = Shot([&] {
            // A negative source width mirrors the sprite. The origin (60, 80) is half the size, so
            // the rectangle placed at (160, 120) is centred there, just like the decor.
            DrawTexturePro(c.texture, {0.0f, 0.0f, c.flipX ? -w : w, h}, {160.0f, 120.0f, 120.0f, 160.0f},
                           {60.0f, 80.0f}, 0.0f, WHITE);
        });
        Image mesh = Shot([&] { DrawWindDecor(*c.rules, c.texture, decor, WHITE, 3.0f, WindMeshMode::Merged); });
        EXPECT_EQ(Differing(plain, mesh, 1), 0) << "'" << c.asset << "' flipped " << c.flipX;
        // The top-left texel shows at the drawn top-left, or top-right when mirrored.
        const Color corner = zm_test::PixelAt(mesh, c.flipX ? 218 : 102, 42);
        // Pixel 102 is 2 units from the left edge and 218 is 2 from the right one. Both fall in
        // the first check, which is 15 units wide for the 64-pixel texture and 30 for the replaced
        // one.
        EXPECT_TRUE(zm_test::ColorNear(corner, Color{20, 200, 60, 255}, 1)) << c.asset;
        UnloadImage(plain);
        UnloadImage(mesh);
    }
    WindDecorRecord record;
    RecordWindDecor(windy, replaced, Decor("vine"), WHITE, 3.0f, record);
    // The fallback is recorded as a single sprite segment. ASSERT stops the test here, before the
    // next line indexes an empty list.
    ASSERT_EQ(record.segments.size(), 1u);
    EXPECT_TRUE(record.segments[0].sprite);
    UnloadTexture(replaced);
}

// Workers record decors side by side, each into its own record, with their
// profiler switch off meanwhile and back afterwards.
TEST_F(WindDecorWindow, TwoThreadsRecordTwoDecorsAtOnce) {
    const LivingWorldRules rules = Rules(true);
    WindDecorRecord first;
    WindDecorRecord second;
    const auto record = [&](WindDecorRecord& into, const char* asset) {
        // Set to 1 beforehand, so the check after recording can tell a restored switch from one
        // left off.
        infra::render_internal::gCpuScopesThread = 1;
        RecordWindDecor(rules, texture_, Decor(asset), WHITE, 0.8f, into);
        EXPECT_EQ(infra::render_internal::gCpuScopesThread, 1);
    };
    // std::thread copies its arguments, so std::ref is needed for the worker to fill this very
    // record.
    std::thread a(record, std::ref(first), "flag");
    std::thread b(record, std::ref(second), "oak");
    // Both workers must be done before their records are read below.
    a.join();
    b.join();
    WindDecorRecord flag;
    WindDecorRecord oak;
    // The same decors recorded one after the other on this thread serve as the reference; the
    // vertices must match exactly.
    record(flag, "flag");
    record(oak, "oak");
    EXPECT_EQ(first.vertices, flag.vertices);
    EXPECT_EQ(second.vertices, oak.vertices);
    // The two decors have meshes of different size, so equal counts would mean that the records
    // were mixed up.
    EXPECT_NE(first.vertices.size(), second.vertices.size());
    // The two direct calls of record left this thread's switch at 1, so it is cleared for whatever
    // runs next.
    infra::render_internal::gCpuScopesThread = 0;
}

}  // namespace
