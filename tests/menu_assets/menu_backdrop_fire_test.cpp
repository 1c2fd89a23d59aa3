// The fire of the menu backdrops: the brazier's light level, where the menu
// brazier and the poster's fire bed land, and both shaders compiled and drawn
// in a real window under a private Xvfb (llvmpipe), checked at pixels
// computed from the painted pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "infra/render/assets/arena_poster_brazier.h"
#include "infra/render/assets/home_scenery.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/state/render_state.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;

// Checks the fire of the home wallpaper and of the arena poster, first as plain arithmetic and
// then as pixels in a window. The light level is compared with a value that the local Hash
// rebuilds from three seeds, and the placements with positions worked out by hand. The window
// tests load the shaders and the menu assets, draw frames with and without fire, and compare
// captured pixels. The poster's fire needs both its own mask shader and the menu brazier, so those
// tests load the main menu assets as well.
float Hash(std::uint32_t i, std::uint32_t seed) {
    std::uint32_t v = i ^ seed ^ (i >> 16);
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    // The xor of a 24-bit and an 8-bit value stays below 16777216, so the result is at least 0 and
    // below 1.
    return (float)((v >> 8) ^ (v >> 24)) / 16777216.0f;
}

TEST(MenuBackdropFire, TheLightLevelIsOneWithoutATimeAndFollowsTheSeedsAtZero) {
    EXPECT_EQ(ri::HomeBrazierLightLevel(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ(ri::HomeBrazierLightLevel(std::numeric_limits<float>::infinity()), 1.0f);
    // Each 2 * Hash - 1 lies between -1 and 1. The three weights add up to 0.065 + 0.02 + 0.055 =
    // 0.14, so a level lies within 0.99 - 0.14 = 0.85 and 0.99 + 0.14 = 1.13, the bounds checked
    // below.
    const float atZero = 0.99f + 0.065f * (2.0f * Hash(0, 0x8724u) - 1.0f) + 0.02f * (2.0f * Hash(0, 0x3FA2u) - 1.0f) +
                         0.055f * (2.0f * Hash(0, 0xB741u) - 1.0f);
    EXPECT_NEAR(ri::HomeBrazierLightLevel(0.0f), atZero, 1e-6f);
    // Asking twice for one time must give one level, so the function may not advance a state of
    // its own between calls.
    EXPECT_EQ(ri::HomeBrazierLightLevel(0.0f), ri::HomeBrazierLightLevel(0.0f));
    float low = 2.0f, high = 0.0f;
    // Covers times from -26 to almost 260.
    for (int i = -2000; i < 20000; ++i) {
        const float level = ri::HomeBrazierLightLevel((float)i * 0.013f);
        low = std::min(low, level);
        high = std::max(high, level);
    }
    EXPECT_GE(low, 0.85f);
    EXPECT_LE(high, 1.13f);
    EXPECT_GT(high - low, 0.1f) << "the fire flickers";
    // Times far beyond the lattice's 32 bits still give a level in range.
    const float far = ri::HomeBrazierLightLevel(-3.0e12f);
    EXPECT_TRUE(far >= 0.85f && far <= 1.13f) << far;
}

TEST(MenuBackdropFire, TheMenuBrazierStandsOnThePaintedBowl) {
    // The bowl is at (1568, 647) of a 1672 x 941 picture. Half size at (10, 20) gives 10 + 784 =
    // 794 and 20 + 323.5 = 343.5. The crop at twice gives (1568 - 1400) * 2 = 336 and (647 - 500)
    // * 2 = 294. In the last case the texture has half the width but is stretched to the full one,
    // so the place and scale are those of the first.
    const struct {
        const char* name;
        int textureWidth, textureHeight;
        Rectangle source, destination;
        Vector2 origin, scale;
    } cases[] = {
        {"authored size", 1672, 941, {0, 0, 1672, 941}, {0, 0, 1672, 941}, {1568, 647}, {1, 1}},
        {"half on screen", 1672, 941, {0, 0, 1672, 941}, {10, 20, 836, 470.5f}, {794, 343.5f}, {0.5f, 0.5f}},
        {"a crop at twice", 1672, 941, {1400, 500, 160, 120}, {0, 0, 320, 240}, {336, 294}, {2, 2}},
        {"a half-size texture", 836, 941, {0, 0, 836, 941}, {0, 0, 1672, 941}, {1568, 647}, {1, 1}},
    };
    for (const auto& c : cases) {
        // Just the size fields are filled in, as placing is arithmetic and needs neither a window
        // nor a real texture.
        Texture2D texture{};
        texture.width = c.textureWidth;
        texture.height = c.textureHeight;
        const ri::HomeBrazierPlacement placed = ri::PlaceHomeBrazier(texture, c.source, c.destination);
        EXPECT_FLOAT_EQ(placed.origin.x, c.origin.x) << c.name;
        EXPECT_FLOAT_EQ(placed.origin.y, c.origin.y) << c.name;
        EXPECT_FLOAT_EQ(placed.scale.x, c.scale.x) << c.name;
        EXPECT_FLOAT_EQ(placed.scale.y, c.scale.y) << c.name;
    }
}

TEST(MenuBackdropFire, ThePostersFireBedIsClippedToTheSource) {
    Texture2D poster{};
    poster.width = 1536;
    poster.height = 1024;
    // The bed covers x 354 to 403 and y 905 to 949 of the poster. At half size that becomes 177,
    // 452.5, 24.5 and 22, while the source rectangle stays in poster pixels at 49 wide.
    const auto half = ri::PlaceArenaPosterFireBed(poster, Rectangle{0, 0, 1536, 1024}, Rectangle{0, 0, 768, 512});
    ASSERT_TRUE(half.has_value());
    EXPECT_FLOAT_EQ(half->destination.x, 177.0f);
    EXPECT_FLOAT_EQ(half->destination.y, 452.5f);
    EXPECT_FLOAT_EQ(half->destination.width, 24.5f);
    EXPECT_FLOAT_EQ(half->destination.height, 22.0f);
    EXPECT_FLOAT_EQ(half->source.width, 49.0f);

    // The source's right edge cuts the bed at x 380 of its 354..403.
    const auto cut = ri::PlaceArenaPosterFireBed(poster, Rectangle{0, 512, 380, 512}, Rectangle{100, 0, 380, 512});
    ASSERT_TRUE(cut.has_value());
    EXPECT_FLOAT_EQ(cut->source.x, 354.0f);
    EXPECT_FLOAT_EQ(cut->source.width, 26.0f);
    // The bed begins at 354 in a source that starts at 0, so it lands at 100 + 354 = 454.
    // Vertically it is 905 - 512 = 393, and 380 - 354 = 26 columns remain.
    EXPECT_FLOAT_EQ(cut->destination.x, 454.0f);
    EXPECT_FLOAT_EQ(cut->destination.y, 393.0f);

    // The first source starts to the right of the bed. The second ends at y 905, where the bed
    // begins, and the third starts at x 403, where it ends: sharing an edge is not an overlap, and
    // no value is returned.
    for (const Rectangle source : {Rectangle{768, 0, 768, 1024}, Rectangle{0, 0, 1536, 905}, Rectangle{403, 0, 100, 1024}}) {
        EXPECT_FALSE(ri::PlaceArenaPosterFireBed(poster, source, Rectangle{0, 0, 300, 300}).has_value())
            << source.x << "," << source.y << " " << source.width << "x" << source.height;
    }
}

// A folder shaped like the repository holding only the shader files a test writes.
class ShaderFolder {
public:
    ShaderFolder() {
        // As the name includes the running test, a ShaderFolder has to be created inside one.
        root_ = fs::temp_directory_path() / ("zm_backdrop_fire_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_);
    }
    ~ShaderFolder() { fs::remove_all(root_); }
    std::string root() const { return root_.string(); }
    void Write(const std::string& relative, const std::string& text) const {
        fs::create_directories((root_ / relative).parent_path());
        // The temporary stream closes here, so a loader called next reads the complete shader.
        std::ofstream(root_ / relative) << text;
    }

private:
    fs::path root_;
};

// On the program's shared window.
class MenuBackdropFireWindow : public zm_test::WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(zm_test::OpenSharedUiWindow(kWidth, kHeight, "menu backdrop")); }
    // Runs whatever a test has loaded, including nothing or things it has already unloaded, so the
    // next test starts with no shader or brazier marked ready.
    void TearDown() override {
        ri::UnloadHomeSceneryShader();
        ri::UnloadArenaPosterBrazierMask();
        ri::UnloadMainMenuAssets(ri::GetRenderState().assets.mainMenu);
    }
    // Draws one frame on black and reads it back before EndDrawing swaps the buffers. The caller
    // owns the returned image and must unload it.
    template <typename Draw>
    Image Frame(Draw draw) {
        BeginDrawing();
        ClearBackground(BLACK);
        draw();
        Image shot = Capture();
        EndDrawing();
        return shot;
    }
};

TEST_F(MenuBackdropFireWindow, BothShadersCompileAndAShaderWithoutItsUniformsIsRefused) {
    ri::LoadHomeSceneryShaderFrom(ZM_SOURCE_DIR);
    ri::LoadArenaPosterBrazierMaskFrom(ZM_SOURCE_DIR);
    EXPECT_TRUE(ri::HomeSceneryReady());
    EXPECT_FALSE(ri::ArenaPosterBrazierReady()) << "the menu brazier is not built yet";
    // The poster's fire becomes ready through this load alone, without loading its mask again, so
    // either order of loading works.
    ri::LoadMainMenuAssetsFrom(ri::GetRenderState().assets.mainMenu, ZM_SOURCE_DIR);
    EXPECT_TRUE(ri::ArenaPosterBrazierReady());
    ri::UnloadHomeSceneryShader();
    ri::UnloadArenaPosterBrazierMask();
    EXPECT_FALSE(ri::HomeSceneryReady());
    EXPECT_FALSE(ri::ArenaPosterBrazierReady());

    ShaderFolder folder;
    // The main menu assets are still loaded here, so a poster that isn't ready can be put down to
    // its own shader and not to the brazier.
    ri::LoadHomeSceneryShaderFrom(folder.root());
    ri::LoadArenaPosterBrazierMaskFrom(folder.root());
    EXPECT_FALSE(ri::HomeSceneryReady()) << "no file";
    EXPECT_FALSE(ri::ArenaPosterBrazierReady()) << "no file";

    // A valid shader that declares and uses sceneTime but has no brazierLight. It compiles, so the
    // refusal must come from looking up the uniforms.
    const std::string noLight =
        "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\nuniform sampler2D "
        "texture0;\nuniform float sceneTime;\nvoid main() { finalColor = texture(texture0, fragTexCoord) + "
        "vec4(sceneTime); }\n";
    folder.Write("assets/ui/main_menu/ziv5-home.frag", noLight);
    folder.Write("assets/ui/play_menu/ziv5-poster-fire.frag", "#version 330\nvoid main() { broken }\n");
    ri::LoadHomeSceneryShaderFrom(folder.root());
    ri::LoadArenaPosterBrazierMaskFrom(folder.root());
    EXPECT_FALSE(ri::HomeSceneryReady()) << "no \"brazierLight\"";
    EXPECT_FALSE(ri::ArenaPosterBrazierReady()) << "does not compile";
}

// The wallpaper's light pool breathes with the level: away from the bowl the
// scenery shader lifts the painted colour by the glow the level gives, and
// the two times give two different pictures.
TEST_F(MenuBackdropFireWindow, TheHomeWallpaperGlowsWithTheBraziersLevel) {
    ri::LoadMainMenuAssetsFrom(ri::GetRenderState().assets.mainMenu, ZM_SOURCE_DIR);
    ri::LoadHomeSceneryShaderFrom(ZM_SOURCE_DIR);
    ASSERT_TRUE(ri::HomeSceneryReady());
    ASSERT_TRUE(ri::HomeBrazierReady());
    const Texture2D home = ri::GetRenderState().assets.mainMenu.homeArtwork;
    ASSERT_EQ(home.width, 1672);
    // One texel a pixel, the bowl's base at (168, 147) on screen.
    const Rectangle source{1400, 500, 320, 240};
    const Rectangle screen{0, 0, 320, 240};
    // The unlit frame is the baseline: expected() starts from its pixels, and the flame is
    // compared with it later.
    Image plain = Frame([&] { ri::DrawHomeScenery(home, source, screen, screen, 0.0f, false, WHITE); });

    // Two times whose levels lie far apart.
    float dim = 0.0f, bright = 0.0f;
    // dim and bright hold times, not levels. Both start at time 0 and move whenever one of the 400
    // steps, up to 19.95, gives a more extreme level.
    for (int i = 0; i < 400; ++i) {
        const float t = 0.05f * (float)i;
        if (ri::HomeBrazierLightLevel(t) < ri::HomeBrazierLightLevel(dim)) dim = t;
        if (ri::HomeBrazierLightLevel(t) > ri::HomeBrazierLightLevel(bright)) bright = t;
    }
    // A smaller gap would leave the two frames too alike for the comparison of their red values
    // below.
    ASSERT_GT(ri::HomeBrazierLightLevel(bright) - ri::HomeBrazierLightLevel(dim), 0.15f);

    // Repeats the shader's light on the CPU for one screen pixel. It holds where the menu brazier
    // itself doesn't draw, and one pixel must equal one texel, as source and screen have the same
    // size here.
    auto expected = [&](int x, int y, float level) {
        const Color p = zm_test::PixelAt(plain, x, y);
        // The half moves to the pixel's centre. Both offsets are measured in picture widths, which
        // is why v is multiplied by 941 / 1672: without it the pool of light would be an ellipse.
        const float u = (source.x + (float)x + 0.5f) / 1672.0f - 1568.0f / 1672.0f;
        const float v = ((source.y + (float)y + 0.5f) / 941.0f - 647.0f / 941.0f) * (941.0f / 1672.0f);
        // The light ends 0.2 widths from the bowl, about 334 texels, and the limit of 1 keeps
        // everything beyond that at zero glow.
        const float d = std::min(std::sqrt(u * u + v * v) / 0.2f, 1.0f);
        // A smooth fall from 1 at the bowl to 0 at the edge. For the point (20, 150) the distance
        // is about 0.088 widths, so d is 0.44, reach 0.59 and its square, the glow at level 1,
        // about 0.35.
        const float reach = 1.0f - d * d * (3.0f - 2.0f * d);
        const float glow = reach * reach * level;
        auto lift = [&](unsigned char c, float gain, float add) {
            // The cap at 255 comes before the cast, as a larger value would not fit the byte. Red
            // has the largest gain and blue the smallest, so the light is warm.
            return (unsigned char)std::lround(std::min(255.0f, (float)c * (1.0f + glow * gain) + glow * add * 255.0f));
        };
        return Color{lift(p.r, 0.9f, 0.12f), lift(p.g, 0.5f, 0.05f), lift(p.b, 0.15f, 0.0f), 255};
    };
    // Left of the bowl, below it and the far corner, all clear of the menu brazier.
    const int points[][2] = {{20, 150}, {40, 200}, {60, 120}, {100, 230}, {5, 5}};
    Image shots[2];
    const float times[2] = {dim, bright};
    for (int k = 0; k < 2; ++k) {
        shots[k] = Frame([&] { ri::DrawHomeScenery(home, source, screen, screen, times[k], true, WHITE); });
        // A difference of 3 per channel is allowed for rounding in the shader and in the
        // baseline's bytes.
        for (const auto& p : points) {
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shots[k], p[0], p[1]),
                                           expected(p[0], p[1], ri::HomeBrazierLightLevel(times[k])), 3))
                << "time " << times[k] << " at " << p[0] << "," << p[1];
        }
    }
    // Compares the two frames directly, so a shader that ignored the level would fail even if the
    // tolerance above hid it.
    EXPECT_GT(zm_test::PixelAt(shots[1], 60, 120).r, zm_test::PixelAt(shots[0], 60, 120).r + 4);
    // The menu brazier burns over the bowl: the flame's heart is near white
    // where the painted picture is dusk.
    const Color flame = zm_test::PixelAt(shots[1], 168, 110), dusk = zm_test::PixelAt(plain, 168, 110);
    // The channels are added as int, so sums up to 765 don't overflow a byte.
    EXPECT_GT(flame.r + flame.g + flame.b, dusk.r + dusk.g + dusk.b + 200);
    // When the variable is set, the brighter frame is also saved to the path it holds. The result
    // of the test doesn't depend on it.
    if (const char* out = std::getenv("ZM_BACKDROP_SHOT")) ExportImage(shots[1], out);
    for (Image& shot : shots) UnloadImage(shot);
    UnloadImage(plain);
}

// A grey tint multiplies the lit picture; a tint whose colour is white adds
// nothing, whatever its alpha.
TEST_F(MenuBackdropFireWindow, OnlyAColouredTintDarkensTheLitPicture) {
    ri::LoadMainMenuAssetsFrom(ri::GetRenderState().assets.mainMenu, ZM_SOURCE_DIR);
    ri::LoadHomeSceneryShaderFrom(ZM_SOURCE_DIR);
    ASSERT_TRUE(ri::HomeSceneryReady());
    const Texture2D home = ri::GetRenderState().assets.mainMenu.homeArtwork;
    const Rectangle source{0, 0, 1672, 941};
    const Rectangle screen{0, 0, 320, 180};
    // The three frames use the same time and so the same light level, leaving the tint as their
    // one difference.
    Image white = Frame([&] { ri::DrawHomeScenery(home, source, screen, screen, 1.0f, true, WHITE); });
    Image halfAlpha =
        Frame([&] { ri::DrawHomeScenery(home, source, screen, screen, 1.0f, true, Color{255, 255, 255, 128}); });
    Image grey = Frame([&] { ri::DrawHomeScenery(home, source, screen, screen, 1.0f, true, Color{128, 128, 128, 255}); });
    for (const auto& p : {std::pair{20, 20}, std::pair{160, 90}, std::pair{300, 120}, std::pair{60, 170}}) {
        const Color w = zm_test::PixelAt(white, p.first, p.second);
        // A tolerance of 0: halving the alpha of a white tint may not change a single channel.
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(halfAlpha, p.first, p.second), w, 0));
        const Color g = zm_test::PixelAt(grey, p.first, p.second);
        // Scales each channel by 128 / 255 in whole numbers, so 200 becomes 100. The division cuts
        // off the fraction, hence the tolerance of 2 below.
        const Color half{(unsigned char)(w.r * 128 / 255), (unsigned char)(w.g * 128 / 255),
                         (unsigned char)(w.b * 128 / 255), 255};
        EXPECT_TRUE(zm_test::ColorNear(g, half, 2)) << p.first << "," << p.second;
    }
    UnloadImage(white);
    UnloadImage(halfAlpha);
    UnloadImage(grey);
}

// The fire bed is redrawn inside its rectangle only, and a view of the poster
// that misses the bed leaves the poster as drawn.
TEST_F(MenuBackdropFireWindow, ThePostersFireBedBurnsInsideItsRectangleOnly) {
    ri::LoadMainMenuAssetsFrom(ri::GetRenderState().assets.mainMenu, ZM_SOURCE_DIR);
    ri::LoadArenaPosterBrazierMaskFrom(ZM_SOURCE_DIR);
    ASSERT_TRUE(ri::ArenaPosterBrazierReady());
    const Texture2D poster = ri::GetRenderState().assets.mainMenu.playModes;
    ASSERT_EQ(poster.width, 1536);
    // Two texels a pixel around the bed: it lands at (117, 112.5, 24.5, 22).
    const Rectangle source{120, 680, 640, 480};
    const Rectangle screen{0, 0, 320, 240};
    auto poster_only = [&] { DrawTexturePro(poster, source, screen, Vector2{0, 0}, 0.0f, WHITE); };
    Image plain = Frame(poster_only);
    // The poster is drawn first and the fire bed over it in the same frame, so whatever differs
    // from the plain frame comes from the fire.
    Image fired = Frame([&] {
        poster_only();
        ri::DrawArenaPosterFireBed(poster, source, screen);
    });
    int changed = 0, warmer = 0, outside = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const Color a = zm_test::PixelAt(plain, x, y), b = zm_test::PixelAt(fired, x, y);
            const bool same = a.r == b.r && a.g == b.g && a.b == b.b;
            // The bed spans 117 to 141.5 and 112.5 to 134.5. The box is widened to whole pixels,
            // 25 x 23 = 575 of them, so that partly covered edge pixels count as inside.
            const bool inside = x >= 117 && x < 142 && y >= 112 && y < 135;
            if (!inside) outside += !same;
            if (inside && !same) ++changed;
            if (inside && b.r > a.r) ++warmer;
        }
    }
    // Not one pixel outside may change. The poster is drawn identically in both frames, so no
    // tolerance is needed.
    EXPECT_EQ(outside, 0);
    EXPECT_GT(changed, 50);
    EXPECT_GT(warmer, 50);

    // This view starts at x 800, beyond the bed's right edge at 403, and ends at y 480, well above
    // its top at 905.
    const Rectangle away{800, 0, 640, 480};
    Image before = Frame([&] { DrawTexturePro(poster, away, screen, Vector2{0, 0}, 0.0f, WHITE); });
    Image after = Frame([&] {
        DrawTexturePro(poster, away, screen, Vector2{0, 0}, 0.0f, WHITE);
        ri::DrawArenaPosterFireBed(poster, away, screen);
    });
    // Compares all 320 x 240 pixels of four bytes, alpha included, so a fire call that drew even
    // one faint pixel would show.
    EXPECT_EQ(std::memcmp(before.data, after.data, (size_t)320 * 240 * 4), 0);
    for (Image* shot : {&plain, &fired, &before, &after}) UnloadImage(*shot);
}

}  // namespace
