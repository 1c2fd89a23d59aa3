#pragma once

// The flora pass drawn into the test window from the generated pack, with
// one plant placed at a time and the frame read back in world units.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "infra/render/flora/gl/flora_atlas.h"
#include "infra/render/flora/gl/flora_drawing.h"
#include "infra/render/flora/gl/flora_preparation.h"
#include "infra/render/terrain/vector_map_state.h"
#include "tests/flora_window/flora_vegetation_stand_in.h"
#include "tests/flora_window/flora_window_fixture.h"

namespace flora_window {

namespace ri = infra::render_internal;

constexpr Color kBackground{20, 30, 50, 255};
constexpr Color kPaint{232, 242, 238, 255};

inline Color Modulate(Color texel, Color paint) {
    // Adding 127 before dividing rounds to the nearest step: 200 × 232 = 46,400 gives 181.96 and
    // becomes 182, where plain division would give 181.
    auto m = [](int a, int b) { return static_cast<unsigned char>((a * b + 127) / 255); };
    return {m(texel.r, paint.r), m(texel.g, paint.g), m(texel.b, paint.b), 255};
}

class FloraDrawingTest : public FloraWindowTest {
protected:
    void SetUp() override {
        FloraWindowTest::SetUp();
        link_ = std::make_unique<ScopedVegetationLink>(vegetation_);
    }
    void TearDown() override {
        // A test that never called LoadPack has no images to release.
        if (compact_.data != nullptr) UnloadImage(compact_);
        if (seeds_.data != nullptr) UnloadImage(seeds_);
        for (Texture2D& t : vegetation_.atlases) UnloadTexture(t);
        // Undone in reverse: the flora state goes first, then the link made in SetUp, and the base
        // fixture last.
        state_ = ri::MapVisualRenderState{};
        link_.reset();
        FloraWindowTest::TearDown();
    }
    // The generated pack with sheet 0 loaded, read back for the expected texels.
    void LoadPack() {
        // Starts from a new state, so plants, seeds and counters of an earlier load do not carry
        // over. Call it once per test, before anything that uses Flora().
        state_.flora = std::make_shared<ri::FloraRenderState>();
        ri::LoadFloraCatalog(std::string(ri::kFloraArtPackDirectory) + "catalog.json", Flora().catalog, Flora().error);
        ASSERT_EQ(Flora().error, "");
        ASSERT_TRUE(ri::LoadCompactAtlas(Flora(), 0));
        compact_ = LoadImageFromTexture(Flora().atlases[0]);
        seeds_ = LoadImageFromTexture(Flora().seedAtlas);
        if (std::getenv("ZM_FLORA_DUMP") != nullptr) {
            ExportImage(compact_, "/tmp/flora_compact0.png");
            ExportImage(seeds_, "/tmp/flora_seeds.png");
        }
    }
    ri::FloraRenderState& Flora() { return *state_.flora; }
    // A plant of sheet 0's `row` with one sprite texel per world unit, its foot root at `root`.
    void Place(uint32_t row, core::Vec2 root, bool flipped = false) {
        ri::FloraInstance p;
        // If several families share the row, the last one wins. If none does, the plant keeps its
        // default family.
        for (uint32_t i = 0; i < Flora().catalog.families.size(); ++i) {
            const ri::FloraFamily& f = Flora().catalog.families[i];
            if (f.atlas == 0 && f.row == row) p.family = i;
        }
        p.variant = 0;
        p.flipped = flipped;
        ri::flora::SizePlant(p, Flora().catalog.families[p.family], 40.0f);
        const ri::FloraSpriteCell& cell = *ri::FloraCellOf(Flora(), p);
        // Overrides the sprite's size from SizePlant with the cell's size in texels, which makes
        // one texel cover one world unit.
        p.width = cell.atlas.width;
        p.height = cell.atlas.height;
        p.size = cell.atlas.height * (p.body.pivotY - p.body.body.top) - p.footDepth;
        // The position lies footDepth above the root, so a plant with a footDepth of 4 and its
        // root at y = 300 is positioned at 296.
        p.position = {root.x, root.y - p.footDepth};
        // Replaces the whole list, so references to an earlier plant must be taken again after
        // this call. The summary is rebuilt from the new list and has to follow it.
        Flora().plants = {p};
        ri::SummarizeFlora(Flora());
    }
    Image Draw(float time, bool particles, core::Vec2 centre, float zoom = 1.0f) {
        camera_ = Camera2D{};
        camera_.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera_.target = {centre.x, centre.y};
        camera_.zoom = zoom;
        // The view is the world area that the camera shows, with `centre` in the middle of the
        // window. At zoom 4 it spans a quarter of the window's width and height.
        view_ = {centre.x - kWidth * 0.5f / zoom, centre.y - kHeight * 0.5f / zoom, kWidth / zoom, kHeight / zoom};
        BeginDrawing();
        ClearBackground(kBackground);
        if (beforeFlora_) beforeFlora_();
        ri::DrawFlora(state_, camera_, view_, time, particles);
        if (afterFlora_) afterFlora_();
        // Captured before EndDrawing, which swaps the buffers. The caller unloads the returned
        // image.
        Image shot = Capture();
        EndDrawing();
        return shot;
    }
    Color PixelOfWorld(const Image& shot, core::Vec2 world) const {
        const Vector2 s = GetWorldToScreen2D({world.x, world.y}, camera_);
        // Rounds down rather than towards zero, so a point just off the left or top edge does not
        // turn into pixel 0.
        return zm_test::PixelAt(shot, static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y)));
    }
    // A texel of `rect` in `image` in the middle of a block of one opaque colour.
    static bool SolidTexel(const Image& image, const Rectangle& rect, int& tx, int& ty, int radius, int tolerance = 3) {
        // The margin of `radius` keeps the compared block inside the rectangle. A tolerance of 255
        // accepts any colours and leaves full opacity as the one condition.
        for (int y = static_cast<int>(rect.y) + radius; y < rect.y + rect.height - radius; ++y) {
            for (int x = static_cast<int>(rect.x) + radius; x < rect.x + rect.width - radius; ++x) {
                const Color c = GetImageColor(image, x, y);
                if (c.a != 255) continue;
                bool same = true;
                for (int dy = -radius; dy <= radius && same; ++dy) {
                    for (int dx = -radius; dx <= radius && same; ++dx) {
                        const Color n = GetImageColor(image, x + dx, y + dy);
                        same = std::abs(n.r - c.r) <= tolerance && std::abs(n.g - c.g) <= tolerance &&
                               std::abs(n.b - c.b) <= tolerance && n.a == 255;
                    }
                }
                if (same) {
                    tx = x;
                    ty = y;
                    return true;
                }
            }
        }
        return false;
    }
    Vector2 UvOf(const Rectangle& rect, int tx, int ty) const {
        // Uses the texel's centre: the first texel of a rectangle 10 wide has u = 0.05.
        return {(tx + 0.5f - rect.x) / rect.width, (ty + 0.5f - rect.y) / rect.height};
    }

    // Run around the flora pass inside the frame.
    std::function<void()> beforeFlora_;
    std::function<void()> afterFlora_;
    VegetationStandIn vegetation_;
    std::unique_ptr<ScopedVegetationLink> link_;
    ri::MapVisualRenderState state_;
    Image compact_{};
    Image seeds_{};
    Camera2D camera_{};
    Rectangle view_{};
};

}  // namespace flora_window
