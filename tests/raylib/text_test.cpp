/*
 * Checks font loading, text measuring, atlas packing and UTF-8 decoding, either by comparing
 * numbers and glyph bitmaps or by counting bright pixels in a drawn frame. Cases on the window
 * fixture draw white text on black, grab the frame before EndDrawing and pass it to CountInk with
 * the box that MeasureTextEx or MeasureText predicted. The TextHeadless cases assert that no
 * window is ready when they start; one of them then opens and closes its own, so that it can
 * compare measurements on both sides of InitWindow. That case also routes log output through a
 * callback that counts warnings in a global.
 */
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace zm_test {
namespace {

using TextTest = WindowTest;

// LoadFontEx hands back the default font when a file is missing, so tests using this path also
// compare against the default font to be sure the file was really read.
constexpr const char *kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pixels brighter than the threshold inside and outside a box.
struct InkCount {
    int inside = 0;
    int outside = 0;
};

// Scans the whole image, so stray ink anywhere shows up in outside. The box is half-open: with y
// 10 and height 20, rows 10 to 29 are inside and row 30 is not.
InkCount CountInk(const Image &shot, Rectangle box) {
    InkCount count;
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            // Green alone stands for brightness because the text is white on black. Faint
            // antialiased edge pixels fall under 128 and count on neither side.
            if (PixelAt(shot, x, y).g < 128) continue;
            bool in = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            (in ? count.inside : count.outside)++;
        }
    }
    return count;
}

TEST_F(TextTest, DefaultFontDrawsInsideItsMeasuredBox) {
    Font font = GetFontDefault();
    EXPECT_EQ(font.baseSize, 10);
    EXPECT_GT(font.glyphCount, 94);
    int width = MeasureText("HELLO", 20);
    // MeasureText takes no spacing argument, and its result is expected to match a spacing of 2,
    // which is the size 20 divided by the font's base size 10.
    Vector2 size = MeasureTextEx(font, "HELLO", 20.0f, 2.0f);
    EXPECT_EQ(width, (int)size.x);
    EXPECT_FLOAT_EQ(size.y, 20.0f);
    EXPECT_GT(width, 40);
    // Lines add the font size plus the line spacing.
    EXPECT_FLOAT_EQ(MeasureTextEx(font, "A\nB", 20.0f, 2.0f).y, 42.0f);

    BeginDrawing();
    ClearBackground(BLACK);
    DrawText("HELLO", 10, 10, 20, WHITE);
    Image shot = Capture();
    EndDrawing();
    // The box starts at the draw position and has exactly the measured width and the font size as
    // height, so one bright pixel beyond it fails the test.
    InkCount ink = CountInk(shot, Rectangle{ 10, 10, (float)width, 20 });
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
    UnloadImage(shot);
}

TEST_F(TextTest, TrueTypeFontLoadsAtlasAndDraws) {
    Font font = LoadFontEx(kFontPath, 32, nullptr, 0);
    ASSERT_TRUE(IsFontValid(font));
    // Fatal, because after a fallback the checks below would run on the default font.
    ASSERT_NE(font.texture.id, GetFontDefault().texture.id);
    EXPECT_EQ(font.baseSize, 32);
    // With no codepoint list given, the set is the 95 printable ASCII characters, 32 to 126.
    EXPECT_EQ(font.glyphCount, 95);
    EXPECT_EQ(font.glyphs[GetGlyphIndex(font, 'A')].value, 'A');
    EXPECT_GT(font.glyphs[GetGlyphIndex(font, 'W')].advanceX, font.glyphs[GetGlyphIndex(font, 'i')].advanceX);
    // Codepoints the font was not loaded with fall back to '?'.
    EXPECT_EQ(GetGlyphIndex(font, 0x4e2d), GetGlyphIndex(font, '?'));

    Vector2 size = MeasureTextEx(font, "Zelmo", 32.0f, 1.0f);
    EXPECT_GT(size.x, 60.0f);
    BeginDrawing();
    ClearBackground(BLACK);
    DrawTextEx(font, "Zelmo", Vector2{ 20, 50 }, 32.0f, 1.0f, WHITE);
    Image shot = Capture();
    EndDrawing();
    // The measured size is fractional, so one extra pixel each way admits a last column or row
    // that is only partly covered.
    InkCount ink = CountInk(shot, Rectangle{ 20, 50, size.x + 1, size.y + 1 });
    EXPECT_GT(ink.inside, 200);
    EXPECT_EQ(ink.outside, 0);
    UnloadImage(shot);
    UnloadFont(font);
}

TEST_F(TextTest, MissingFontFileFallsBackToTheDefaultFont) {
    Font font = LoadFontEx("/nonexistent/font.ttf", 20, nullptr, 0);
    EXPECT_EQ(font.texture.id, GetFontDefault().texture.id);
    UnloadFont(font);  // must not release the default font
    // Measuring with the default font after the unload shows that its glyph data is still usable.
    EXPECT_GT(MeasureText("still here", 10), 0);
}

TEST_F(TextTest, SignedDistanceGlyphsPackIntoADisjointAtlas) {
    int dataSize = 0;
    unsigned char *data = LoadFileData(kFontPath, &dataSize);
    ASSERT_NE(data, nullptr);
    // The order matters: the code below takes glyphs[0] as the letter A and glyphs[3] as the
    // space.
    int codepoints[] = { 'A', 'B', 'g', ' ', 'W', '@' };
    const int count = 6;
    GlyphInfo *glyphs = LoadFontData(data, dataSize, 32, codepoints, count, FONT_SDF);
    ASSERT_NE(glyphs, nullptr);
    const GlyphInfo &a = glyphs[0];
    ASSERT_NE(a.image.data, nullptr);
    // Distance fields carry a padded border around the outline, values rising inwards.
    const unsigned char *px = (const unsigned char *)a.image.data;
    // The top-left corner lies in the border, outside the outline, so its value is under the 128
    // midpoint; some pixel inside the letter must exceed it.
    EXPECT_LT(px[0], 128);
    int maxValue = 0;
    for (int i = 0; i < a.image.width * a.image.height; i++) maxValue = px[i] > maxValue ? px[i] : maxValue;
    EXPECT_GT(maxValue, 128);
    // A space gets an empty cell of its advance width, so it still takes room.
    const GlyphInfo &space = glyphs[3];
    ASSERT_NE(space.image.data, nullptr);
    EXPECT_EQ(space.image.width, space.advanceX);
    // The bytes are unsigned, so a sum of 0 means that each of them is 0.
    int spaceInk = 0;
    for (int i = 0; i < space.image.width * space.image.height; i++) spaceInk += ((const unsigned char *)space.image.data)[i];
    EXPECT_EQ(spaceInk, 0);

    Rectangle *recs = nullptr;
    Image atlas = GenImageFontAtlas(glyphs, &recs, count, 32, 0, 1);
    ASSERT_NE(recs, nullptr);
    EXPECT_EQ(atlas.format, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA);
    EXPECT_EQ(atlas.width, atlas.height);
    for (int i = 0; i < count; i++) {
        EXPECT_LE(recs[i].x + recs[i].width, atlas.width);
        EXPECT_LE(recs[i].y + recs[i].height, atlas.height);
        for (int j = i + 1; j < count; j++) {
            // Two rectangles are apart if one ends before the other begins on either axis. The <=
            // lets neighbours touch, which matters because the atlas is built with padding 0.
            bool disjoint = recs[i].x + recs[i].width <= recs[j].x || recs[j].x + recs[j].width <= recs[i].x ||
                            recs[i].y + recs[i].height <= recs[j].y || recs[j].y + recs[j].height <= recs[i].y;
            EXPECT_TRUE(disjoint || recs[i].width == 0 || recs[j].width == 0) << i << " overlaps " << j;
        }
    }
    // The glyph's pixels sit in the atlas alpha at its rectangle.
    const unsigned char *atlasPx = (const unsigned char *)atlas.data;
    int cx = (int)recs[0].x + a.image.width / 2, cy = (int)recs[0].y + a.image.height / 2;
    // The atlas has two bytes per pixel, gray then alpha, while the glyph has one. In an atlas 128
    // wide, pixel (3, 2) has its alpha at (2 * 128 + 3) * 2 + 1 = 519.
    EXPECT_EQ(atlasPx[((size_t)cy * atlas.width + cx) * 2 + 1], px[(a.image.height / 2) * a.image.width + a.image.width / 2]);
    // The atlas call allocated the rectangles through its out parameter, and they are the caller's
    // to free.
    RL_FREE(recs);
    UnloadImage(atlas);
    UnloadFontData(glyphs, count);
    UnloadFileData(data);
}

// A global, since the log callback has no argument for user data. Reset it just before the calls
// whose warnings are to be counted.
int gTextWarnings = 0;
void CountTextWarnings(int level, const char *, va_list) { gTextWarnings += level == LOG_WARNING; }

// Expects two bytes per pixel, gray then alpha, and looks only at alpha. An image with no pixels
// has no ink.
bool HasInk(const Image &glyph) {
    const unsigned char *px = (const unsigned char *)glyph.data;
    for (int i = 0; i < glyph.width * glyph.height; i++) {
        if (px[2 * i + 1] != 0) return true;
    }
    return false;
}

TEST(TextHeadless, DefaultFontCoversLatin1Accents) {
    ASSERT_FALSE(IsWindowReady());
    Font font = GetFontDefault();
    ASSERT_EQ(font.glyphCount, 224);
    EXPECT_EQ(font.baseSize, 10);
    // Glyphs are stored in codepoint order from 32 to 255, so 0xc9 (201) sits at index 169.
    for (int i = 0; i < font.glyphCount; i++) ASSERT_EQ(font.glyphs[i].value, 32 + i);
    const int question = GetGlyphIndex(font, '?');
    int count = 0;
    int *codepoints = LoadCodepoints("\xc3\x89l\xc3\xa8ve \xc3\xa0 No\xc3\xabl", &count);  // "Élève à Noël"
    // The literal is 16 bytes long, but four of its letters take two bytes each, which leaves 12
    // codepoints.
    ASSERT_EQ(count, 12);
    for (int i = 0; i < count; i++) {
        int index = GetGlyphIndex(font, codepoints[i]);
        EXPECT_NE(index, question) << codepoints[i];
        EXPECT_EQ(font.glyphs[index].value, codepoints[i]);
        EXPECT_EQ(font.recs[index].height, 10.0f);
        if (codepoints[i] != ' ') {
            EXPECT_TRUE(HasInk(font.glyphs[index].image)) << codepoints[i];
        }
    }
    UnloadCodepoints(codepoints);
    // An accent is ink the base letter does not have.
    const Image &e = font.glyphs[GetGlyphIndex(font, 'E')].image;
    const Image &eAcute = font.glyphs[GetGlyphIndex(font, 0xc9)].image;
    // With equal widths, a given byte offset means the same pixel in both bitmaps, so a difference
    // in memcmp is a difference in shape.
    ASSERT_EQ(e.width, eAcute.width);
    EXPECT_NE(memcmp(e.data, eAcute.data, (size_t)e.width * e.height * 2), 0);
    // Outside the font's range, the question mark stands in.
    EXPECT_EQ(GetGlyphIndex(font, 0x4e2d), question);
    // 0x100 is 256, the first codepoint after the last glyph, 255.
    EXPECT_EQ(GetGlyphIndex(font, 0x100), question);
}

// Layout is computed before the window exists (menus measure their labels
// first); the numbers must not change once the window and textures arrive.
TEST(TextHeadless, MeasuresBeforeTheWindowOpensAsAfter) {
    ASSERT_FALSE(IsWindowReady());
    SetTraceLogLevel(LOG_WARNING);
    SetTraceLogCallback(CountTextWarnings);
    const char *label = "\xc3\x89l\xc3\xa8ve \xc3\xa0 No\xc3\xabl\nWins: 12";
    gTextWarnings = 0;
    Vector2 defaultBefore = MeasureTextEx(GetFontDefault(), label, 20.0f, 2.0f);
    int widthBefore = MeasureText("Zelmoran 0.4", 20);
    Font ttf = LoadFontEx(kFontPath, 24, nullptr, 0);
    ASSERT_NE(ttf.glyphs, nullptr);
    EXPECT_EQ(ttf.texture.id, 0u);
    // Without a window both fonts could have texture id 0, so the glyph pointer is what tells the
    // loaded font from a fallback.
    EXPECT_NE(ttf.glyphs, GetFontDefault().glyphs);
    Vector2 ttfBefore = MeasureTextEx(ttf, "Zelmo", 24.0f, 1.0f);
    Image image = GenImageColor(4, 4, RED);
    // Drops whatever the font calls above logged, so the count of 1 below belongs to the texture
    // upload alone.
    gTextWarnings = 0;
    EXPECT_EQ(LoadTextureFromImage(image).id, 0u);
    EXPECT_EQ(gTextWarnings, 1);
    UnloadImage(image);
    EXPECT_GT(defaultBefore.x, 60.0f);
    EXPECT_FLOAT_EQ(defaultBefore.y, 42.0f);
    EXPECT_GT(widthBefore, 0);
    EXPECT_GT(ttfBefore.x, 40.0f);

    InitWindow(320, 240, "text");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    EXPECT_NE(GetFontDefault().texture.id, 0u);
    Vector2 defaultAfter = MeasureTextEx(GetFontDefault(), label, 20.0f, 2.0f);
    // The font loaded earlier keeps texture id 0, so the file is loaded again to get one with a
    // texture; both must measure the same.
    Font ttfWindowed = LoadFontEx(kFontPath, 24, nullptr, 0);
    ASSERT_NE(ttfWindowed.texture.id, 0u);
    EXPECT_EQ(defaultAfter.x, defaultBefore.x);
    EXPECT_EQ(defaultAfter.y, defaultBefore.y);
    EXPECT_EQ(MeasureText("Zelmoran 0.4", 20), widthBefore);
    EXPECT_EQ(MeasureTextEx(ttfWindowed, "Zelmo", 24.0f, 1.0f).x, ttfBefore.x);
    // This font owns a texture and must go while the window's GL context exists. The one loaded
    // headless has none, so it can be released after CloseWindow.
    UnloadFont(ttfWindowed);
    CloseWindow();
    UnloadFont(ttf);
    // Detaches the counter so that later log messages no longer reach it.
    SetTraceLogCallback(nullptr);
}

TEST(TextHelpers, Utf8CodepointsRoundTrip) {
    const char *text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e-acute, euro, emoji
    EXPECT_EQ(GetCodepointCount(text), 4);
    int count = 0;
    int *cps = LoadCodepoints(text, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(cps[0], 'a');
    EXPECT_EQ(cps[1], 0xe9);
    // The bytes e2 82 ac carry the bits 0x2, 0x02 and 0x2c; shifted by 12, 6 and 0 they add up to
    // 0x20ac.
    EXPECT_EQ(cps[2], 0x20ac);
    EXPECT_EQ(cps[3], 0x1f600);
    for (int i = 0; i < count; i++) {
        int size = 0;
        const char *utf8 = CodepointToUTF8(cps[i], &size);
        int back = 0;
        EXPECT_EQ(GetCodepointNext(utf8, &back), cps[i]);
        // Decoding must consume as many bytes as encoding produced, from 1 for the letter to 4 for
        // the emoji.
        EXPECT_EQ(back, size);
    }
    UnloadCodepoints(cps);
    int size = 0;
    // 0xc3 announces a two-byte sequence, but the parenthesis is no continuation byte. Only the
    // bad byte is consumed, so decoding can resume at the parenthesis.
    EXPECT_EQ(GetCodepointNext("\xc3(", &size), '?');  // broken sequence
    EXPECT_EQ(size, 1);
    EXPECT_STREQ(TextFormat("%d-%s", 7, "x"), "7-x");
}

}  // namespace
}  // namespace zm_test
