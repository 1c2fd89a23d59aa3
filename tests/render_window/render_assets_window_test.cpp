// The robot atlas and the render assets loaded into a real window: the
// shipped atlas drawn colourway by colourway, rank frames, the UI font's
// fallback and the whole asset set from the repository.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "infra/draw/ui_text.h"
#include "infra/render/assets/assets.h"
#include "infra/render/assets/rank_frame_assets.h"
#include "infra/render/assets/svg_loader.h"
#include "infra/render/assets/tutorial_assets.h"
#include "infra/render/assets/vedav_sprites.h"
#include "infra/render/film/menu_film.h"
#include "infra/render/state/render_state.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

namespace fs = std::filesystem;
using infra::render_internal::RenderAssets;
using infra::render_internal::VedavSprites;


class RobotAtlasWindow : public zm_test::WindowTest {};

// Four chosen pixels of the torso, each drawn 1:1 from every colourway copy
// as a 20-pixel tile: copy 0 is the source, dark pixels never change, and
// the others follow the tint rules.
TEST_F(RobotAtlasWindow, TheSixteenTorsoCopiesFollowTheTintRules) {
    const std::string folder = std::string(ZM_SOURCE_DIR) + "/assets/characters/vedav";
    VedavSprites sprites;
    infra::render_internal::LoadVedavSpritesFrom(sprites, folder);
    ASSERT_TRUE(sprites.loaded);
    ASSERT_NE(sprites.texture.id, 0u);
    EXPECT_EQ(sprites.texture.width, 4096);
    // A part's own source has to be its frame in copy 0, the untinted one, so drawing a part
    // without choosing a colourway shows the source art.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(sprites.parts[static_cast<size_t>(k)].source.x, sprites.colorwayFrames[0][static_cast<size_t>(k)].x);
    }
    Image source = LoadImage((folder + "/vedav-atlas-v1.png").c_str());
    ImageFormat(&source, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // The atlas is built a second time only to learn where the torso, part 1, lies. The rectangle
    // is a copy, so the image can be freed at once.
    infra::render_internal::VedavAtlasImage built = infra::render_internal::BuildVedavAtlasImage(folder);
    const Rectangle torso = built.parts[1].source;
    UnloadImage(built.image);

    // One pixel of each kind inside the torso: accent, armour, metal, outline.
    struct Probe {
        const char* kind;
        // Counted from the torso's own corner, not the atlas's, so the same offset works in every
        // colourway copy. -1 means that no pixel has been found yet.
        int x, y;
        Color colour{};
    };
    std::vector<Probe> probes = {{"accent", -1, -1}, {"armour", -1, -1}, {"metal", -1, -1}, {"outline", -1, -1}};
    // The outermost ring is left out so that the 3 by 3 neighbourhood read below stays inside the
    // torso.
    for (int y = 1; y < static_cast<int>(torso.height) - 1; ++y) {
        for (int x = 1; x < static_cast<int>(torso.width) - 1; ++x) {
            const Color c = GetImageColor(source, static_cast<int>(torso.x) + x, static_cast<int>(torso.y) + y);
            // A pixel whose neighbours are nearly the same, so that filtering cannot shift it.
            bool flat = c.a == 255;
            for (int dy = -1; dy <= 1 && flat; ++dy) {
                for (int dx = -1; dx <= 1 && flat; ++dx) {
                    const Color n = GetImageColor(source, static_cast<int>(torso.x) + x + dx, static_cast<int>(torso.y) + y + dy);
                    flat = std::abs(n.r - c.r) <= 2 && std::abs(n.g - c.g) <= 2 && std::abs(n.b - c.b) <= 2 && n.a == 255;
                }
            }
            if (!flat) continue;
            // Keeps the first match in row order; later pixels of the same kind are ignored.
            const auto take = [&](size_t i) {
                if (probes[i].x < 0) probes[i] = {probes[i].kind, x, y, c};
            };
            // The four tests cannot overlap: accent needs green well above red, armour needs red
            // above green and blue more than 20 above red, metal keeps blue within 15 of red, and
            // outline is dark throughout. A pixel of 90, 70, 120 is armour only.
            if (c.r < 120 && c.g > 150 && c.b > 150) take(0);
            if (c.b > c.r + 20 && c.r > c.g && c.g > 60) take(1);
            if (c.r > 120 && std::abs(c.g - c.r) < 12 && c.b >= c.r && c.b - c.r < 16) take(2);
            if (c.r < 30 && c.g < 30 && c.b < 35) take(3);
        }
    }
    bool found = true;
    for (const Probe& p : probes) {
        EXPECT_GE(p.x, 0) << p.kind;
        found = found && p.x >= 0;
    }
    // Every missing kind has been reported by now. Going on would draw from offsets of -1, outside
    // the torso, so the test frees what it holds and stops.
    if (!found) {
        UnloadImage(source);
        infra::render_internal::UnloadVedavSprites(sprites);
        return;
    }

    BeginDrawing();
    ClearBackground(BLACK);
    for (size_t row = 0; row < probes.size(); ++row) {
        for (int c = 0; c < 16; ++c) {
            const Rectangle& copy = sprites.colorwayFrames[static_cast<size_t>(c)][1];
            // Two pixels are taken on each side of the probe, so the probe is the centre of a 5 by
            // 5 tile and filtering at the tile's edge does not reach it. Tiles stand 20 apart:
            // colourway 3 in row 1 starts at 60, 20, and its probe is read back at 62, 22.
            const Rectangle tile{copy.x + static_cast<float>(probes[row].x) - 2.0f, copy.y + static_cast<float>(probes[row].y) - 2.0f,
                                 5.0f, 5.0f};
            DrawTextureRec(sprites.texture, tile, Vector2{static_cast<float>(c * 20), static_cast<float>(row * 20)}, WHITE);
        }
    }
    // The shot is taken before EndDrawing swaps the buffers.
    Image shot = Capture();
    EndDrawing();
    for (size_t row = 0; row < probes.size(); ++row) {
        for (int c = 0; c < 16; ++c) {
            SCOPED_TRACE(std::string(probes[row].kind) + " in colourway " + std::to_string(c));
            const Color seen = zm_test::PixelAt(shot, c * 20 + 2, static_cast<int>(row) * 20 + 2);
            // The expected colour comes from applying the tint rule to the source pixel, so this
            // compares the drawn texture with the rule itself.
            const Color expected = infra::render_internal::TintVedavPixel(probes[row].colour, c);
            EXPECT_TRUE(zm_test::ColorNear(seen, expected, 2));
            // These two checks do not lean on the tint rule. Copy 0 and the outline must match the
            // source, and every other tile must visibly differ from it, so a rule that returned
            // its input unchanged would fail.
            if (c == 0 || row == 3) { EXPECT_TRUE(zm_test::ColorNear(seen, probes[row].colour, 2)); }
            if (c != 0 && row != 3) { EXPECT_FALSE(zm_test::ColorNear(seen, probes[row].colour, 4)); }
        }
    }
    UnloadImage(shot);
    UnloadImage(source);
    infra::render_internal::UnloadVedavSprites(sprites);
    EXPECT_FALSE(sprites.loaded);
    EXPECT_EQ(sprites.texture.id, 0u);
}

class RenderAssetsWindow : public zm_test::WindowTest {};

// The picture is a plain fill of whatever size is given, and the two sides need not be equal: tier
// 5 below gets 600 by 500.
void WriteSquare(const std::string& path, int width, int height) {
    Image image = GenImageColor(width, height, Color{200, 160, 40, 255});
    ExportImage(image, path.c_str());
    UnloadImage(image);
}

TEST_F(RenderAssetsWindow, RankFramesShrinkLargeOnesAndRefuseNonSquareOnes) {
    zm_atlas_test::TempFolder root;
    fs::create_directories(root.path() + "/assets/ui/ranks");
    // Tier 3 is too large, tier 5 is not square, tier 8 has no file, and the other seven are
    // ordinary 64 pixel frames.
    for (int tier = 0; tier < 10; ++tier) {
        const std::string path = root.path() + "/" + infra::render_internal::RankFramePath(tier);
        if (tier == 3) {
            WriteSquare(path, 1024, 1024);
        } else if (tier == 5) {
            WriteSquare(path, 600, 500);
        } else if (tier != 8) {
            WriteSquare(path, 64, 64);
        }
    }
    infra::render_internal::RankFrameAssets frames;
    std::vector<std::string> ranks;
    {
        // The inner block limits the capture to the load itself. Only lines that begin with the
        // prefix are kept, since other messages may be logged during the load.
        zm_atlas_test::LogCapture log;
        infra::render_internal::LoadRankFrameAssetsFrom(frames, root.path());
        for (const std::string& line : log.lines()) {
            if (line.rfind("RANKS: ", 0) == 0) ranks.push_back(line);
        }
    }
    // The flag is set although two tiers failed, so it does not promise that every frame exists. A
    // frame's own id tells that: 0 means there is none.
    EXPECT_TRUE(frames.loaded);
    // 1024 is halved to the limit of 512 and given mipmaps, while the 64 pixel frames below keep
    // their size and are not enlarged.
    EXPECT_EQ(frames.frames[3].width, 512);
    EXPECT_EQ(frames.frames[3].height, 512);
    EXPECT_GT(frames.frames[3].mipmaps, 1);
    EXPECT_EQ(frames.frames[5].id, 0u);
    EXPECT_EQ(frames.frames[8].id, 0u);
    for (int tier : {0, 1, 2, 4, 6, 7, 9}) {
        EXPECT_NE(frames.frames[static_cast<size_t>(tier)].id, 0u) << tier;
        EXPECT_EQ(frames.frames[static_cast<size_t>(tier)].width, 64) << tier;
    }
    // A missing file and a wrong shape give the same message, one line for each refused tier, in
    // tier order.
    const std::vector<std::string> expected = {
        "RANKS: Missing or nonsquare frame: " + root.path() + "/assets/ui/ranks/saturne-v1.png",
        "RANKS: Missing or nonsquare frame: " + root.path() + "/assets/ui/ranks/eternel-v1.png"};
    EXPECT_EQ(ranks, expected);
    infra::render_internal::UnloadRankFrameAssets(frames);
    EXPECT_FALSE(frames.loaded);
}

TEST_F(RenderAssetsWindow, WithoutFontFilesTextStillDrawsInTheDefaultFont) {
    zm_atlas_test::TempFolder root;
    // DrawUiText is given no font, so the fallback is loaded into the shared assets and not into a
    // local set.
    RenderAssets& assets = infra::render_internal::GetRenderState().assets;
    infra::render_internal::LoadUiFontAsset(assets, root.path());
    EXPECT_FALSE(assets.uiFontSdf);
    // The fallback shares the texture of raylib's default font; a copy would have an id of its
    // own.
    EXPECT_EQ(assets.uiFont.texture.id, GetFontDefault().texture.id);
    BeginDrawing();
    ClearBackground(BLACK);
    infra::ui::DrawUiText("À é", Vector2{20.0f, 20.0f}, 40.0f, WHITE);
    Image shot = Capture();
    EndDrawing();
    const Vector2 size = infra::ui::MeasureUiText("À é", 40.0f);
    ASSERT_GT(size.x, 20.0f);
    // Both letters leave light pixels: the left third and the right third of the text.
    int left = 0, right = 0;
    // The text is white on black, so red alone tells light from dark. The middle third is not
    // counted, so each letter has to show on its own side: for a text 60 wide, left means x below
    // 40 and right means x above 60.
    for (int y = 20; y < 20 + static_cast<int>(size.y); ++y) {
        for (int x = 20; x < 20 + static_cast<int>(size.x); ++x) {
            if (zm_test::PixelAt(shot, x, y).r < 128) continue;
            if (x < 20 + size.x / 3) ++left;
            if (x > 20 + 2 * size.x / 3) ++right;
        }
    }
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    UnloadImage(shot);
    // The shared assets outlive this test, so they are emptied for whichever test comes next.
    infra::render_internal::UnloadAssets(assets);
}

TEST_F(RenderAssetsWindow, TheShippedAssetsLoadAtTheirSizesAndUnloadToNothing) {
    RenderAssets assets;
    std::vector<std::string> warnings;
    {
        zm_atlas_test::LogCapture log;
        infra::render_internal::LoadAssetsFrom(assets, ZM_SOURCE_DIR);
        warnings = log.lines();
    }
    // The message is built only when the expectation fails, and then the list holds at least one
    // line, so front() is never called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(assets.vedav.loaded);
    EXPECT_TRUE(assets.glowLoaded);
    EXPECT_EQ(assets.glow.width, 96);
    EXPECT_TRUE(assets.vignetteLoaded);
    EXPECT_EQ(assets.vignette.width, 512);
    EXPECT_TRUE(assets.uiFontSdf);
    EXPECT_EQ(assets.uiFont.baseSize, 64);
    EXPECT_EQ(assets.uiFont.glyphCount, 203);
    EXPECT_EQ(assets.uiFont.glyphPadding, 4);
    for (const Texture2D& frame : assets.rankFrames.frames) EXPECT_NE(frame.id, 0u);
    for (const Texture2D& image : assets.tutorial.images) {
        EXPECT_EQ(image.width, 192);
        EXPECT_EQ(image.height, 192);
    }
    EXPECT_EQ(assets.hud.rocket.width, 22);
    EXPECT_EQ(assets.hud.rocket.height, 11);
    for (int i = 0; i < infra::render_internal::kSettingsIconCount; ++i) {
        // The size depends on the order of the icon constants: those before the left chevron are
        // 32 pixels wide, and it and those after it are 16. An icon added on the wrong side fails
        // here.
        const int size = i < infra::render_internal::kSettingsIconChevronLeft ? 32 : 16;
        EXPECT_EQ(assets.settingsIcons[static_cast<size_t>(i)].width, size) << i;
    }
    EXPECT_NE(assets.logo.id, 0u);
    EXPECT_GT(assets.logo.mipmaps, 1);

    // A second tutorial load keeps the textures it has.
    const unsigned first = assets.tutorial.images[0].id;
    infra::render_internal::LoadTutorialAssets(assets.tutorial);
    EXPECT_EQ(assets.tutorial.images[0].id, first);

    infra::render_internal::UnloadAssets(assets);
    EXPECT_FALSE(assets.vedav.loaded);
    EXPECT_FALSE(assets.rankFrames.loaded);
    EXPECT_FALSE(assets.tutorial.loaded);
    EXPECT_FALSE(assets.uiFontSdf);
    EXPECT_EQ(assets.glow.id, 0u);
    EXPECT_EQ(assets.logo.id, 0u);
    EXPECT_EQ(assets.uiFont.glyphCount, 0);
}

// The assets' own film player plays a menu film; unloading the assets stops
// its decoder and frees its frame.
TEST_F(RenderAssetsWindow, UnloadingTheAssetsShutsTheirFilmPlayerDown) {
    RenderAssets assets;
    ASSERT_EQ(assets.menuFilm.shared, nullptr) << "closed until a film is opened";
    const std::string film = std::string(ZM_SOURCE_DIR) + "/assets/ui/main_menu/cinematic-idle.mp4";
    ASSERT_TRUE(infra::render_internal::OpenMenuFilm(assets.menuFilm, film.c_str(), true));
    // The decoder runs on its own thread; the limit only bounds a broken one.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!assets.menuFilm.hasFrame && std::chrono::steady_clock::now() < limit) {
        // Playing is the expected answer even before the first picture arrives, so the status
        // alone does not mean there is something to draw; hasFrame says that. The sleep leaves the
        // decoder time between polls.
        ASSERT_EQ(infra::render_internal::PresentMenuFilm(assets.menuFilm, 0.0), infra::render_internal::kFilmPlaying);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(assets.menuFilm.hasFrame);
    EXPECT_NE(assets.menuFilm.texture.id, 0u);

    infra::render_internal::UnloadAssets(assets);
    EXPECT_EQ(assets.menuFilm.shared, nullptr);
    EXPECT_EQ(assets.menuFilm.texture.id, 0u);
    EXPECT_FALSE(assets.menuFilm.hasFrame);
    // Presenting after the unload is allowed and answers that no film is available.
    EXPECT_EQ(infra::render_internal::PresentMenuFilm(assets.menuFilm, 0.0), infra::render_internal::kFilmUnavailable);
}

TEST_F(RenderAssetsWindow, TheLogoFallsBackToTheOpaqueFileAndTutorialImagesDrawStretched) {
    zm_atlas_test::TempFolder root;
    fs::create_directories(root.path() + "/assets/icon");
    fs::create_directories(root.path() + "/assets/ui/tutorial");
    // This is the only logo file in the folder, so a width of 48 shows that the fallback was
    // taken. The missing atlas must not keep the other assets from loading.
    WriteSquare(root.path() + "/assets/icon/zelmoran_logo.png", 48, 48);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // assets are loaded.
    std::ofstream(root.path() + "/assets/ui/tutorial/exit-arrow.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>";
    RenderAssets assets;
    infra::render_internal::LoadAssetsFrom(assets, root.path());
    EXPECT_EQ(assets.logo.width, 48);
    EXPECT_FALSE(assets.vedav.loaded);
    EXPECT_NE(assets.tutorial.images[0].id, 0u);
    EXPECT_EQ(assets.tutorial.images[1].id, 0u);

    BeginDrawing();
    ClearBackground(BLACK);
    // The square drawing is stretched over 40 by 30, from 10, 10 to 50, 40. The probe at 48, 38
    // tells this from a fit that keeps the shape: a centred 30 by 30 picture would end at x = 45.
    infra::render_internal::DrawTutorialAsset(assets.tutorial, 0, Rectangle{10, 10, 40, 30});
    infra::render_internal::DrawTutorialAsset(assets.tutorial, 1, Rectangle{100, 10, 40, 30});  // empty
    infra::render_internal::DrawTutorialAsset(assets.tutorial, 2, Rectangle{100, 60, 40, 30});  // no such image
    // A negative width draws nothing. The probe at 180, 25 lies in the middle of the area from 160
    // to 200 that a mirrored rectangle would cover.
    infra::render_internal::DrawTutorialAsset(assets.tutorial, 0, Rectangle{200, 10, -40, 30});
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 30, 25), Color{0, 255, 0, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 48, 38), Color{0, 255, 0, 255}));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 55, 25), Color{0, 0, 0, 255}));
    // The first two points are inside the rectangles of the empty image and of the index that does
    // not exist; both must stay black.
    for (const auto& [x, y] : {std::pair{120, 25}, std::pair{120, 75}, std::pair{180, 25}}) {
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, x, y), Color{0, 0, 0, 255})) << x << "," << y;
    }
    UnloadImage(shot);
    infra::render_internal::UnloadAssets(assets);
}

}  // namespace

namespace {

TEST_F(RenderAssetsWindow, AWideDrawingFillsOnlyTheTopOfItsSquareTexture) {
    zm_atlas_test::TempFolder root;
    const std::string path = root.path() + "/wide.svg";
    std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                           "<rect width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>";
    // The texture keeps the requested 32 by 32 although the drawing fills only 32 by 16 of it. The
    // drawing is scaled to fit the width and is not centred in the height.
    Texture2D texture = infra::render_internal::LoadSvgAsTexture(path.c_str(), 32, 32);
    ASSERT_NE(texture.id, 0u);
    EXPECT_EQ(texture.width, 32);
    EXPECT_EQ(texture.height, 32);
    // A file that cannot be read gives a texture with id 0, which callers can test for.
    EXPECT_EQ(infra::render_internal::LoadSvgAsTexture((root.path() + "/missing.svg").c_str(), 32, 32).id, 0u);
    BeginDrawing();
    // Blue differs from both the red drawing and black, so transparent rows can be told from rows
    // filled with black.
    ClearBackground(BLUE);
    DrawTexture(texture, 40, 40, WHITE);
    Image shot = Capture();
    EndDrawing();
    // Scale 0.32: rows 0 to 15 hold the drawing, the rest shows the background.
    for (int y = 0; y < 32; ++y) {
        const Color expected = y < 16 ? Color{255, 0, 0, 255} : BLUE;
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 50, 40 + y), expected)) << y;
    }
    UnloadImage(shot);
    UnloadTexture(texture);
}

}  // namespace
