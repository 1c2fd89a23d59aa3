// The menu assets loaded into a real window under a private Xvfb: the
// repository's faces, icons, artwork and brazier, and folders of chosen files
// for the word mark's fallback, the achievement atlas's size check and the
// map artwork's keys.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/assets/menu_icons.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;

// Loads the menu's assets into a shared window and checks the textures, font metrics, log lines
// and drawn pixels that result. The fixture sends raylib's log through RecordLog into one static
// list, which Logged searches, so a test can tell a reported failure from a silent one. Assets
// come either from the source tree or from an ArtFolder holding a few plain pictures. They live in
// the global render state, so the fixture unloads them after each test, and tests that load twice
// unload in between.
std::vector<std::string>& LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void RecordLog(int level, const char* text, va_list args) {
    // raylib's levels rise with severity, so information and debug lines are dropped and an empty
    // list means that nothing went wrong.
    if (level < LOG_WARNING) return;
    char buffer[512];
    // Formats into a fixed buffer, so a longer message is cut at 511 characters and an exact
    // search for it would fail.
    std::vsnprintf(buffer, sizeof(buffer), text, args);
    LoggedLines().push_back(buffer);
}

bool Logged(const std::string& line) {
    for (const std::string& l : LoggedLines()) {
        // The whole line must match, so expected texts carry the full path and prefix.
        if (l == line) return true;
    }
    return false;
}

// A folder shaped like the repository, with only the files a test puts there.
class ArtFolder {
public:
    ArtFolder() {
        // Needs a running test for its name, so it can't be built as a global or in a static
        // initialiser.
        root_ = fs::temp_directory_path() / ("zm_menu_assets_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_);
    }
    ~ArtFolder() { fs::remove_all(root_); }
    std::string root() const { return root_.string(); }
    void Picture(const std::string& relative, int width, int height, Color colour) const {
        // ExportImage does not create folders, so the picture's parent folders are made first. The
        // file's extension selects the picture format.
        fs::create_directories((root_ / relative).parent_path());
        Image image = GenImageColor(width, height, colour);
        ExportImage(image, (root_ / relative).string().c_str());
        UnloadImage(image);
    }

private:
    fs::path root_;
};

// On the program's shared window.
class MenuAssetsWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(kWidth, kHeight, "menu assets"));
        // Drops lines left by an earlier test before the recorder is set, so each test sees its
        // own.
        LoggedLines().clear();
        SetTraceLogCallback(&RecordLog);
    }
    void TearDown() override {
        // Textures are freed while the shared window, and with it the graphics context, is still
        // open. The recorder is taken off last and so covers the unloading too.
        ri::UnloadMainMenuAssets(Assets());
        SetTraceLogCallback(nullptr);
    }
    static ri::MainMenuAssets& Assets() { return ri::GetRenderState().assets.mainMenu; }
};

TEST_F(MenuAssetsWindow, TheDisplayFacesMeasureAsTheBodyFacesTimesThree) {
    ri::LoadMainMenuAssetsFrom(Assets(), ZM_SOURCE_DIR);
    // The table holds references, so it must be built after the load has filled the fonts.
    const struct {
        const char* name;
        const Font& body;
        const Font& display;
    } faces[] = {{"body", Assets().bodyFont, ri::menuDisplayFonts.regular},
                 {"title", Assets().titleFont, ri::menuDisplayFonts.bold}};
    for (const auto& f : faces) {
        ASSERT_NE(f.body.texture.id, 0u) << f.name;
        ASSERT_NE(f.display.texture.id, 0u) << f.name;
        EXPECT_EQ(f.body.baseSize, 64) << f.name;
        EXPECT_EQ(f.display.baseSize, 192) << f.name;
        ASSERT_EQ(f.body.glyphCount, 236) << f.name;
        ASSERT_EQ(f.display.glyphCount, 236) << f.name;
        for (int i = 0; i < 236; ++i) {
            // The advances are whole numbers and must be exactly three times as large, as 192 is 3
            // x 64. Rounding each size separately could break this, and text would change its
            // width when the faces are swapped.
            ASSERT_EQ(f.display.glyphs[i].advanceX, 3 * f.body.glyphs[i].advanceX) << f.name << " glyph " << i;
            ASSERT_EQ(f.display.glyphs[i].image.data, nullptr) << "the display face keeps only its atlas";
        }
        // Each face is measured at its own base size, where the text scale is 1. The last string
        // needs codes outside ASCII, among them the dash 8212, the ligature 338 and the ellipsis
        // 8230.
        for (const char* text : {"ZELMORAN", "Jouer en ligne", "Paramètres — Œuvre…"}) {
            const Vector2 body = MeasureTextEx(f.body, text, 64.0f, 0.0f);
            const Vector2 display = MeasureTextEx(f.display, text, 192.0f, 0.0f);
            EXPECT_FLOAT_EQ(display.x, 3.0f * body.x) << f.name << ": " << text;
        }
    }
    ASSERT_NE(ri::menuDisplayFonts.framebufferScale, nullptr);
    EXPECT_FLOAT_EQ(ri::menuDisplayFonts.framebufferScale(), 1.0f);
}

TEST_F(MenuAssetsWindow, TheRepositorysArtworkIconsAndBrazierLoad) {
    ri::LoadMainMenuAssetsFrom(Assets(), ZM_SOURCE_DIR);
    EXPECT_EQ(Assets().homeArtwork.width, 1672);
    EXPECT_EQ(Assets().homeArtwork.height, 941);
    EXPECT_EQ(Assets().playModes.width, 1536);
    EXPECT_EQ(Assets().achievementAtlas.width, ri::kAchievementAtlasWidth);
    EXPECT_NE(Assets().wordmark.id, 0u);
    EXPECT_NE(infra::ui::homeCardinal.id, 0u);
    ASSERT_EQ(Assets().mapArtwork.size(), 2u);
    EXPECT_EQ(Assets().mapArtwork[0].key, "ziv5");
    EXPECT_EQ(Assets().mapArtwork[1].key, "Varuzod");
    EXPECT_TRUE(ri::HomeBrazierReady());
    for (int i = 0; i < ri::kMenuIconTextureCount; ++i) {
        EXPECT_NE(Assets().icons.textures[(size_t)i].id, 0u) << "icon " << i;
        EXPECT_EQ(Assets().icons.textures[(size_t)i].width, 128) << "icon " << i;
    }
    // Play again borrows the play icon's texture, so the two slots hold one id, which may be freed
    // just once.
    EXPECT_EQ(Assets().icons.textures[18].id, Assets().icons.textures[0].id);
    // The message is evaluated only when the check fails, and then the list has a first line.
    EXPECT_TRUE(LoggedLines().empty()) << LoggedLines().front();
}

// Each icon drawn in one colour over black: where its alpha is full the
// screen shows the tint exactly, so the texture is white; corners stay clear.
TEST_F(MenuAssetsWindow, IconsDrawTheirTintWhereTheShapeIs) {
    ri::LoadMainMenuAssetsFrom(Assets(), ZM_SOURCE_DIR);
    const Texture2D play = Assets().icons.textures[0];
    ASSERT_NE(play.id, 0u);
    BeginDrawing();
    ClearBackground(BLACK);
    DrawTexture(play, 0, 0, Color{200, 120, 40, 255});
    // The screen is read before EndDrawing, which swaps the buffers.
    Image shot = Capture();
    EndDrawing();
    // The play triangle's middle, its far-left margin and the top-right corner.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 64, 64), Color{200, 120, 40, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 4, 64), Color{0, 0, 0, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 124, 4), Color{0, 0, 0, 255}));
    UnloadImage(shot);
}

TEST_F(MenuAssetsWindow, AMissingIconIsLoggedAndLeftEmptyAndSharedTexturesFreeOnce) {
    ArtFolder folder;
    // A local set of icons, outside the render state, so TearDown doesn't reach it and the test
    // unloads it itself.
    ri::MenuIconAssets icons;
    ri::LoadMenuIconAssetsFrom(icons, folder.root().c_str());
    EXPECT_TRUE(icons.loaded);
    EXPECT_EQ(icons.textures[0].id, 0u);
    EXPECT_TRUE(Logged("MENU: SVG icon unavailable: " + folder.root() + "/assets/ui/menu/icons/play.svg"));
    // Slots 0 to 31 make 32 icons, and slot 18 reuses slot 0, which leaves 31 files to try and 31
    // warnings.
    EXPECT_EQ(LoggedLines().size(), 31u) << "icon 18 is not loaded twice";
    ri::UnloadMenuIconAssets(icons);
    EXPECT_FALSE(icons.loaded);
}

TEST_F(MenuAssetsWindow, TheWordMarkFallsBackToItsFirstVersion) {
    ArtFolder folder;
    // The two versions differ in width, 40 and 60, so the width tells which file was loaded.
    folder.Picture("assets/ui/main_menu/wordmark-v1.png", 40, 10, RED);
    ri::LoadMainMenuAssetsFrom(Assets(), folder.root());
    EXPECT_EQ(Assets().wordmark.width, 40);
    // The first version stays in the folder, so the reload below shows that the second is
    // preferred when both exist.
    ri::UnloadMainMenuAssets(Assets());
    folder.Picture("assets/ui/main_menu/wordmark-v2.png", 60, 10, RED);
    ri::LoadMainMenuAssetsFrom(Assets(), folder.root());
    EXPECT_EQ(Assets().wordmark.width, 60);
    EXPECT_FALSE(ri::HomeBrazierReady()) << "no home artwork, no brazier";
    EXPECT_EQ(Assets().bodyFont.texture.id, 0u) << "no face files";
}

TEST_F(MenuAssetsWindow, AnAchievementAtlasOfAnotherSizeIsRefused) {
    ArtFolder folder;
    // One row more than the accepted 1360 is enough for a refusal.
    folder.Picture("assets/ui/achievements/atlas-v2.png", 1088, 1361, BLUE);
    ri::LoadMainMenuAssetsFrom(Assets(), folder.root());
    EXPECT_EQ(Assets().achievementAtlas.id, 0u);
    EXPECT_TRUE(Logged("PROFILE: achievement artwork atlas has invalid dimensions"));
    ri::UnloadMainMenuAssets(Assets());
    // Without this the warning from the first load would still be in the list and fail the last
    // check.
    LoggedLines().clear();
    folder.Picture("assets/ui/achievements/atlas-v2.png", 1088, 1360, BLUE);
    ri::LoadMainMenuAssetsFrom(Assets(), folder.root());
    EXPECT_NE(Assets().achievementAtlas.id, 0u);
    EXPECT_FALSE(Logged("PROFILE: achievement artwork atlas has invalid dimensions"));
}

// The menu brazier burns over a dark screen where its flame is, and draws
// nothing at a zero scale.
TEST_F(MenuAssetsWindow, TheMenuBrazierDrawsItsFireOnlyAtAPositiveScale) {
    ri::LoadMainMenuAssetsFrom(Assets(), ZM_SOURCE_DIR);
    ASSERT_TRUE(ri::HomeBrazierReady());
    const Rectangle view{0, 0, (float)kWidth, (float)kHeight};
    auto frame = [&](Vector2 scale) {
        BeginDrawing();
        ClearBackground(Color{10, 12, 20, 255});
        // Both frames use the same place and time, so the scale is the one thing that differs
        // between them.
        ri::DrawMenuBrazier(Vector2{160, 200}, scale, view, 1.5f);
        Image shot = Capture();
        EndDrawing();
        return shot;
    };
    // One zero axis is enough to draw nothing, even with the other at 1.
    Image none = frame(Vector2{0.0f, 1.0f});
    Image lit = frame(Vector2{1.0f, 1.0f});
    int litBrighter = 0, noneChanged = 0;
    // Samples every third pixel in a block 60 wide and 90 high that ends at the base: 20 x 30 =
    // 600 points.
    for (int y = 110; y < 200; y += 3) {
        for (int x = 130; x < 190; x += 3) {
            const Color a = zm_test::PixelAt(none, x, y), b = zm_test::PixelAt(lit, x, y);
            noneChanged += a.r != 10 || a.g != 12 || a.b != 20;
            // Counts a pixel as fire when red is above 60 and more than 30 above blue. The
            // background, with red 10 and blue 20, can't pass.
            litBrighter += b.r > 60 && b.r > b.b + 30;
        }
    }
    EXPECT_EQ(noneChanged, 0);
    EXPECT_GT(litBrighter, 20) << "warm fire above the base";
    UnloadImage(none);
    UnloadImage(lit);
}

TEST_F(MenuAssetsWindow, MapArtworkIsFoundByItsExactKey) {
    ArtFolder folder;
    folder.Picture("assets/ui/maps/varuzod-v1.png", 160, 90, Color{0, 200, 0, 255});
    ri::LoadMainMenuAssetsFrom(Assets(), folder.root());
    ASSERT_EQ(Assets().mapArtwork.size(), 1u) << "the missing ziv5 file gives no entry";
    EXPECT_TRUE(ri::HasMapArtwork("Varuzod"));
    // Keys are compared exactly: a different case, a map without a file and a trailing space all
    // miss.
    EXPECT_FALSE(ri::HasMapArtwork("varuzod"));
    EXPECT_FALSE(ri::HasMapArtwork("ziv5"));
    EXPECT_FALSE(ri::HasMapArtwork("Varuzod "));
    BeginDrawing();
    ClearBackground(BLACK);
    // A rectangle of zero width reports false even though the key exists.
    EXPECT_FALSE(ri::DrawMapArtwork("Varuzod", Rectangle{0, 0, 0, 50}));
    EXPECT_TRUE(ri::DrawMapArtwork("Varuzod", Rectangle{10, 10, 100, 100}));
    Image shot = Capture();
    EndDrawing();
    // The picture is 160 x 90 and the target square. Being one flat colour, it shows the same at
    // the centre whether it is cropped or stretched.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 60, 60), Color{0, 200, 0, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 5, 5), Color{0, 0, 0, 255}));
    UnloadImage(shot);
}

}  // namespace
