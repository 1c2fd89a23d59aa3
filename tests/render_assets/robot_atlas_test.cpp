// The robot's colour atlas built from a small fixture: the file's checks and
// their messages, the tint rules, the packing and the aura frames.
#include <gtest/gtest.h>

#include <functional>

#include "infra/render/assets/vedav_sprites.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

using infra::render_internal::BuildVedavAtlasImage;
using infra::render_internal::LoadVedavSpritesFrom;
using infra::render_internal::TintVedavPixel;
using infra::render_internal::VedavAtlasImage;
using infra::render_internal::VedavSprites;
using nlohmann::json;
using namespace zm_atlas_test;

// Samples one or two values from each group of fields instead of comparing the whole struct, so a
// field added to the sprites is not covered until it is named here.
bool IsEmpty(const VedavSprites& s) {
    const VedavSprites zero{};
    return !s.loaded && s.texture.id == 0 && s.parts[0].source.width == 0.0f && s.parts[1].root.x == 0.0f &&
           s.colorwayFrames[3][1].width == 0.0f && zero.auraFrames[0][0].width == s.auraFrames[0][0].width;
}

// Alpha counts as well, so two fully transparent pixels with different hidden colours are not the
// same.
bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// x and y are relative to the frame. Nothing checks them against its size, so a larger offset
// reads whatever is packed next to it.
Color AtlasPixel(const VedavAtlasImage& atlas, const Rectangle& frame, int x, int y) {
    return GetImageColor(atlas.image, static_cast<int>(frame.x) + x, static_cast<int>(frame.y) + y);
}

struct FaultCase {
    const char* name;
    // Applied to a valid description before it is written, so each case differs from a loadable
    // atlas in one respect.
    std::function<void(json&)> edit;
    // The picture is painted 95 pixels wide while the description still says 96.
    bool narrowImage;
    const char* message;  // the text after "VEDAV: ", or a part of it
};

TEST(RobotAtlasFile, EachFaultIsLoggedOnceAndLeavesTheAtlasUnloaded) {
    // The parts must be exactly eight, in a fixed order, with anchors no greater than 1 and
    // rectangles that are not empty and lie inside the sheet. For the missing tip and the rect
    // given as text only one word is matched, the key or the type that was found.
    const std::vector<FaultCase> cases = {
        {"schema 2", [](json& d) { d["schema"] = 2; }, false, "Invalid Vedav atlas schema"},
        {"seven parts", [](json& d) { d["parts"].erase(7); }, false, "Invalid Vedav atlas schema"},
        {"torso first", [](json& d) { std::swap(d["parts"][0], d["parts"][1]); }, false, "Invalid Vedav part order"},
        {"root 1.01", [](json& d) { d["parts"][2]["root"][1] = 1.01; }, false, "Invalid Vedav joint anchor"},
        {"rect width 0", [](json& d) { d["parts"][3]["rect"][2] = 0; }, false, "Vedav part outside atlas"},
        {"rect past the image", [](json& d) { d["parts"][7]["rect"][0] = 90; }, false, "Vedav part outside atlas"},
        {"negative x", [](json& d) { d["parts"][4]["rect"][0] = -1; }, false, "Invalid Vedav atlas coordinates"},
        {"missing tip", [](json& d) { d["parts"][5].erase("tip"); }, false, "tip"},
        {"rect not an array", [](json& d) { d["parts"][6]["rect"] = "0 0 10 4"; }, false, "string"},
        {"image one pixel narrower", [](json&) {}, true, "Missing or mismatched Vedav atlas image"},
        {"part 4065 wide",
         [](json& d) {
             d["width"] = 4100;
             // One more than the widest part a row can take: 4096 - 16 - 16 = 4064. The picture is
             // still 96 wide against the declared 4100, yet the message is about the part, so that
             // check comes before the one on the image size.
             d["parts"][1]["rect"][2] = 4065;
         },
         false, "Vedav part outside atlas"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::vector<PartSpec> parts = DefaultParts();
        json doc = Describe(parts, 96, 16);
        c.edit(doc);
        Image image = PaintSource(parts, c.narrowImage ? 95 : 96, 16);
        folder.Write(doc, image);
        // The pixels are on disk by now, and the loader reads them from there.
        UnloadImage(image);

        VedavSprites sprites;
        // Created after the fixture is written, so only the load itself can add to the count
        // below.
        LogCapture log;
        LoadVedavSpritesFrom(sprites, folder.path());
        ASSERT_EQ(log.lines().size(), 1u);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(log.lines()[0].rfind("VEDAV: ", 0), 0u) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.message), std::string::npos) << log.lines()[0];
        EXPECT_TRUE(IsEmpty(sprites));
    }
}

TEST(RobotAtlasFile, AnchorsAtTheirBoundsAndAMissingFolderAreHandled) {
    TempFolder folder;
    folder.WriteDefault([](json& d) {
        // 0 and 1 themselves are allowed for both anchors. The fault case above covers the other
        // side of the bound with 1.01.
        d["parts"][0]["root"] = {1.0, 0.0};
        d["parts"][0]["tip"] = {0.0, 1.0};
    });
    const VedavAtlasImage atlas = BuildVedavAtlasImage(folder.path());
    EXPECT_EQ(atlas.parts[0].root.x, 1.0f);
    EXPECT_EQ(atlas.parts[0].tip.y, 1.0f);
    // The atlas image is handed over to the caller, so each successful build in these tests is
    // paired with an unload.
    UnloadImage(atlas.image);

    VedavSprites sprites;
    LogCapture log;
    // A folder that does not exist ends like a faulty file, with one log line and empty sprites,
    // so the caller needs no separate check.
    LoadVedavSpritesFrom(sprites, folder.path() + "/nowhere");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("VEDAV: ", 0), 0u);
    EXPECT_TRUE(IsEmpty(sprites));
}

TEST(RobotAtlasTint, ClassicIsTheSourceAndDarkOrEmptyPixelsNeverChange) {
    TempFolder folder;
    folder.WriteDefault([](json&) {});
    const VedavAtlasImage atlas = BuildVedavAtlasImage(folder.path());
    Image source = LoadImage((folder.path() + "/vedav-atlas-v1.png").c_str());
    // Brings the reference picture to 8-bit RGBA whatever layout the PNG was loaded with.
    ImageFormat(&source, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    for (int k = 0; k < infra::render_internal::kVedavPartCount; ++k) {
        // The part list and the frame arrays share one order, so k picks the same part in both.
        const PartSpec p = DefaultParts()[static_cast<size_t>(k)];
        for (int y = 0; y < p.h; ++y) {
            for (int x = 0; x < p.w; ++x) {
                const Color original = GetImageColor(source, p.x + x, p.y + y);
                ASSERT_TRUE(Same(AtlasPixel(atlas, atlas.colorwayFrames[0][static_cast<size_t>(k)], x, y), original))
                    << "part " << k << " at " << x << "," << y;
            }
        }
    }
    const Rectangle& torso0 = atlas.colorwayFrames[0][1];
    // Starts at 1 because colourway 0 is the untinted source that the loop above has checked.
    for (int c = 1; c < infra::render_internal::kVedavColorwayCount; ++c) {
        SCOPED_TRACE(c);
        const Rectangle& torso = atlas.colorwayFrames[static_cast<size_t>(c)][1];
        EXPECT_TRUE(Same(AtlasPixel(atlas, torso, 0, 2), kBlack));
        EXPECT_TRUE(Same(AtlasPixel(atlas, torso, 0, 4), kWarm));   // saturated warm colours stay
        EXPECT_TRUE(Same(AtlasPixel(atlas, torso, 9, 0), kHidden));  // alpha 0 keeps its colour
        EXPECT_FALSE(Same(AtlasPixel(atlas, torso, 0, 0), AtlasPixel(atlas, torso0, 0, 0)));
        // Unlike black, plain grey does take the colourway's tint, although it has no hue of its
        // own.
        EXPECT_FALSE(Same(AtlasPixel(atlas, torso, 0, 3), kGrey));
    }
    UnloadImage(source);
    UnloadImage(atlas.image);
}

// Each colourway's copy holds the tint of its source pixel, wherever a row
// repeats a colour, changes it, or keeps the colour under another alpha.
TEST(RobotAtlasTint, EveryColourwayPixelIsTheTintOfItsSourcePixel) {
    TempFolder folder;
    const std::vector<PartSpec> parts = DefaultParts();
    Image image = PaintSource(parts, 96, 16);
    // Holds runs of one colour, changes between colours, and violet's RGB again with alpha 77 and
    // 0. A tint carried over from the pixel before, or an alpha carried along with it, would give
    // a wrong pixel here.
    const Color row[] = {kAccent, kAccent, kViolet, Color{130, 115, 158, 77}, Color{130, 115, 158, 0},
                         kViolet, kGrey,   kAccent, Color{47, 233, 243, 128}, kAccent};
    const PartSpec& head = parts[0];
    for (int y = head.y; y < head.y + head.h; ++y) {
        for (int x = head.x; x < head.x + head.w; ++x) {
            // Adding the row number shifts the pattern by one on each line, so a line does not
            // begin with the same colour as the one above it.
            ImageDrawPixel(&image, x, y, row[(x - head.x + y - head.y) % std::size(row)]);
        }
    }
    folder.Write(Describe(parts, 96, 16), image);
    UnloadImage(image);
    const VedavAtlasImage atlas = BuildVedavAtlasImage(folder.path());
    // The expected pixels are read back from the written file, so both sides of the comparison
    // went through the same PNG.
    Image source = LoadImage((folder.path() + "/vedav-atlas-v1.png").c_str());
    ImageFormat(&source, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    for (int c = 0; c < infra::render_internal::kVedavColorwayCount; ++c) {
        for (int k = 0; k < infra::render_internal::kVedavPartCount; ++k) {
            const PartSpec p = parts[static_cast<size_t>(k)];
            for (int y = 0; y < p.h; ++y) {
                for (int x = 0; x < p.w; ++x) {
                    // The per-pixel function is the reference: the built atlas must agree with it
                    // exactly, colourway 0 and transparent pixels included.
                    const Color tinted = TintVedavPixel(GetImageColor(source, p.x + x, p.y + y), c);
                    ASSERT_TRUE(Same(AtlasPixel(atlas, atlas.colorwayFrames[static_cast<size_t>(c)][static_cast<size_t>(k)], x, y),
                                     tinted))
                        << "colourway " << c << " part " << k << " at " << x << "," << y;
                }
            }
        }
    }
    UnloadImage(source);
    UnloadImage(atlas.image);
}

TEST(RobotAtlasTint, SolarAccentAndArmourPixelsByHand) {
    // Accent (47, 233, 243): h 183.06, s 0.8066, v 0.9529; SOLAR's accent has
    // h 38.47, s 0.8196. New h = 1.06 x 0.35 + 38.47 = 38.84, s = 0.8066 x
    // 0.8196 / 0.806 = 0.8202, v kept; weight 1 -> (243, 173, 44).
    const Color accent = TintVedavPixel(kAccent, 1);
    // From these values the largest channel is 0.9529 x 255 = 243 and the smallest 243 x (1 -
    // 0.8202) = 43.7, rounded to 44.
    EXPECT_TRUE(Same(accent, Color{243, 173, 44, 255}));
    // Armour (130, 115, 158): h 260.93, s 0.2722, v 0.6196; SOLAR's armour has
    // h 34.48, s 0.5273, gamma 0.98. New h = 34.48 + 0.08 x 0.93 = 34.56,
    // s = 0.8 x 0.5273 + 0.2 x 0.2722 = 0.4762, v = 0.6196^(1/0.98) = 0.6136;
    // weight 1 -> (156, 125, 82).
    const Color armour = TintVedavPixel(kViolet, 1);
    // Here v x 255 = 0.6136 x 255 = 156.5 gives red 156, and 156.5 x (1 - 0.4762) = 82 gives blue.
    EXPECT_TRUE(Same(armour, Color{156, 125, 82, 255}));
    // Alpha stays whatever the tint.
    EXPECT_EQ(TintVedavPixel(Color{47, 233, 243, 77}, 1).a, 77);
}

TEST(RobotAtlasTint, TheBandEdgesAtHue310) {
    // Each pixel lies just at or inside the violet band's upper end, hue 310.
    struct Case {
        Color source;
        bool tinted;
    };
    // With red the largest channel and green the smallest, the hue is 360 - 60 x (b - g) / (r -
    // g). For (216, 0, 180) that is 360 - 60 x 180 / 216 = 310, which is already outside the band;
    // one more step of blue gives 309.7, inside it. The third has the same hue, 360 - 60 x 25 /
    // 30, but a saturation of only 30 / 200 = 0.15, and is tinted all the same.
    for (const Case& c : {Case{{216, 0, 180, 255}, false},    // hue 310, saturated: a colour outside the bands
                          Case{{216, 0, 181, 255}, true},     // hue 309.7: violet, the armour colour
                          Case{{200, 170, 195, 255}, true}}) {  // hue 310, s 0.15: nearly grey, the body colour
        const Color out = TintVedavPixel(c.source, 1);
        // The channels are unsigned chars and would print as characters without the casts.
        EXPECT_EQ(!Same(out, c.source), c.tinted) << int(c.source.r) << "," << int(c.source.g) << "," << int(c.source.b);
    }
}

TEST(RobotAtlasPacking, TallestFirstEqualHeightsInOrderWithinTheRows) {
    TempFolder folder;
    folder.WriteDefault([](json&) {});
    const VedavAtlasImage atlas = BuildVedavAtlasImage(folder.path());
    EXPECT_EQ(atlas.image.width, 4096);
    // Torso and upper arm are both 12 tall: colourway by colourway, torso first.
    std::vector<Rectangle> twelve;
    // Collects the 32 frames in the order they should have been packed, so the next loop only has
    // to compare neighbours.
    for (int c = 0; c < 16; ++c) {
        twelve.push_back(atlas.colorwayFrames[static_cast<size_t>(c)][1]);
        twelve.push_back(atlas.colorwayFrames[static_cast<size_t>(c)][2]);
    }
    for (size_t i = 1; i < twelve.size(); ++i) {
        // Later means a lower row, or further right in the same row. Both comparisons are strict,
        // so two frames at the same place fail as well.
        const bool after = twelve[i].y > twelve[i - 1].y || (twelve[i].y == twelve[i - 1].y && twelve[i].x > twelve[i - 1].x);
        EXPECT_TRUE(after) << i;
    }
    // The aura frames (head 8 -> 68 tall) come before every colourway copy.
    EXPECT_EQ(atlas.auraFrames[0][1].x, 16.0f);
    // At 70 the torso's aura is taller than the head's 68, so it opens the packing, and its corner
    // shows the margin of 16 on both axes.
    EXPECT_EQ(atlas.auraFrames[0][1].y, 16.0f);
    EXPECT_EQ(atlas.auraFrames[0][1].width, 69.0f);  // (10 + 1) / 2 + 64
    // (12 + 1) / 2 = 6 in integers, plus 64: a half-size copy with 32 pixels of room on each side.
    EXPECT_EQ(atlas.auraFrames[0][1].height, 70.0f);
    EXPECT_LT(atlas.auraFrames[5][5].y, atlas.colorwayFrames[0][0].y);
    float bottom = 0.0f;
    for (const auto& row : atlas.colorwayFrames) {
        for (const Rectangle& r : row) {
            // 4096 less the margin of 16 on the right.
            EXPECT_LE(r.x + r.width, 4080.0f);
            EXPECT_EQ(r.width, 10.0f);
            bottom = std::max(bottom, r.y + r.height);
        }
    }
    // The height follows the content: the lowest frame plus one margin, with no rounding up to a
    // larger size.
    EXPECT_EQ(static_cast<float>(atlas.image.height), bottom + 16.0f);
    UnloadImage(atlas.image);
}

TEST(RobotAtlasPacking, APartAsWideAsBothMarginsAllowFillsARowAlone) {
    TempFolder folder;
    std::vector<PartSpec> parts = DefaultParts();
    // 4064 is the 4096 of the atlas less 16 on either side. At y 16 and 4 tall, the part also
    // accounts for the sheet height of 20 used below.
    parts[1] = {0, 16, 4064, 4};  // the torso, below the others
    const json doc = Describe(parts, 4064, 20);
    Image image = PaintSource(parts, 4064, 20);
    folder.Write(doc, image);
    UnloadImage(image);
    const VedavAtlasImage atlas = BuildVedavAtlasImage(folder.path());
    for (int c = 0; c < 16; ++c) {
        const Rectangle& torso = atlas.colorwayFrames[static_cast<size_t>(c)][1];
        EXPECT_EQ(torso.x, 16.0f);
        // Ending exactly on the right limit still fits. A check that refused equality would reject
        // this part, which the file check lets through.
        EXPECT_EQ(torso.x + torso.width, 4080.0f);
    }
    // Launcher and hook share the torso's height and follow it in each
    // colourway: the launcher starts a new row, the hook joins it, and the
    // next torso needs a row of its own again.
    EXPECT_EQ(atlas.colorwayFrames[0][6].x, 16.0f);
    // One row down is the height of the frames, 4, plus a gap of 16.
    EXPECT_EQ(atlas.colorwayFrames[0][6].y, atlas.colorwayFrames[0][1].y + 4.0f + 16.0f);
    EXPECT_EQ(atlas.colorwayFrames[0][7].y, atlas.colorwayFrames[0][6].y);
    EXPECT_EQ(atlas.colorwayFrames[0][7].x, 16.0f + 10.0f + 16.0f);
    // After the hook the next free place is 42 + 10 + 16 = 68, and 68 + 4064 is far past 4080, so
    // the second colourway's torso moves down a row.
    EXPECT_EQ(atlas.colorwayFrames[1][1].y, atlas.colorwayFrames[0][6].y + 4.0f + 16.0f);
    UnloadImage(atlas.image);
}

TEST(RobotAtlasAura, ATransparentPartGivesBlankFramesAndASolidPartAHalo) {
    TempFolder folder;
    std::vector<PartSpec> parts = DefaultParts();
    Image image = PaintSource(parts, 96, 16);
    const PartSpec& head = parts[0];
    for (int y = head.y; y < head.y + head.h; ++y) {
        // Overwrites the head with a colour whose alpha is 0, so the frames below must go by alpha
        // and not by the colour still stored there.
        for (int x = head.x; x < head.x + head.w; ++x) ImageDrawPixel(&image, x, y, kHidden);
    }
    folder.Write(Describe(parts, 96, 16), image);
    UnloadImage(image);
    const VedavAtlasImage atlas = BuildVedavAtlasImage(folder.path());
    for (int f = 0; f < 6; ++f) {
        const Rectangle& r = atlas.auraFrames[static_cast<size_t>(f)][0];
        for (int y = 0; y < static_cast<int>(r.height); ++y) {
            for (int x = 0; x < static_cast<int>(r.width); ++x) {
                // Blank means white with alpha 0, not zeroed pixels, which matches the white red
                // channel checked on the glowing frames further down.
                ASSERT_TRUE(Same(AtlasPixel(atlas, r, x, y), Color{255, 255, 255, 0})) << f << " " << x << "," << y;
            }
        }
    }
    // The thigh is solid: the cells on both sides of its left edge glow, far
    // corners stay clear, and consecutive frames differ.
    const Rectangle& thigh0 = atlas.auraFrames[0][4];
    const Rectangle& thigh1 = atlas.auraFrames[1][4];
    // The thigh at half size, rounded as in (10 + 1) / 2 = 5.
    const int w2 = 5, h2 = 5;
    // The part begins 32 cells into its frame, so column 32 is its first cell and 31 the last one
    // outside. Row 32 + 5 / 2 = 34 is its middle.
    EXPECT_GT(AtlasPixel(atlas, thigh0, 32, 32 + h2 / 2).a, 0);
    EXPECT_GT(AtlasPixel(atlas, thigh0, 31, 32 + h2 / 2).a, 0);
    EXPECT_EQ(thigh0.width, static_cast<float>(w2 + 64));
    // The corner is 32 cells from the part on both axes, beyond the reach of the glow.
    EXPECT_EQ(AtlasPixel(atlas, thigh0, 0, 0).a, 0);
    int differing = 0;
    for (int y = 0; y < static_cast<int>(thigh0.height); ++y) {
        for (int x = 0; x < static_cast<int>(thigh0.width); ++x) {
            const Color a = AtlasPixel(atlas, thigh0, x, y);
            // The glow lives in alpha alone while the colour stays white, which is why the next
            // line compares just the alphas of the two frames.
            EXPECT_EQ(a.r, 255);
            if (a.a != AtlasPixel(atlas, thigh1, x, y).a) ++differing;
        }
    }
    EXPECT_GT(differing, 0);
    UnloadImage(atlas.image);
}

}  // namespace
