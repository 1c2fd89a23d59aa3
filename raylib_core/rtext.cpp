// Fonts and text: the built-in default font, TrueType fonts rasterised by
// stb_truetype (plain or signed-distance) into an atlas, text drawing and
// measuring, UTF-8 helpers.
#include "raylib_core/internal.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include <stb_easy_font.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// Builds the built-in font, turns TrueType data into glyph bitmaps packed in one texture, and
// draws and measures UTF-8 text with the result. A font is three linked pieces: glyph records,
// atlas rectangles under the same index, and the texture those rectangles point into. Loading runs
// from file bytes through LoadFontData and GenImageFontAtlas to a texture upload, and the loaders
// hand out the shared defaultFont when no glyphs can be made. Drawing and measuring both step
// through text with GetCodepointNext and find glyphs with GetGlyphIndex. LoadFontDefault has to
// run before DrawText or MeasureText give a result.
constexpr int kFontTtfDefaultSize = 32;
// Codepoints 32 to 126, the set used when a caller passes no list; also the count assumed when a
// caller passes zero or less.
constexpr int kFontTtfDefaultNumChars = 95;
constexpr int kFontTtfDefaultFirstChar = 32;
constexpr int kFontTtfDefaultCharsPadding = 4;
constexpr int kFontSdfCharPadding = 4;
constexpr unsigned char kFontSdfOnEdgeValue = 128;
// Change of the stored distance per pixel. With 128 on the outline, one pixel outside reads 64 and
// two pixels outside reads 0.
constexpr float kFontSdfPixelDistScale = 64.0f;
// Applies to FONT_BITMAP only: coverage below this becomes 0 and the rest 255, which gives hard
// edges without antialiasing.
constexpr unsigned char kFontBitmapAlphaThreshold = 80;
constexpr int kDefaultFontSize = 10;
constexpr int kMaxTextBufferLength = 1024;
constexpr int kMaxTextFormatBuffers = 4;

// A texture id of 0 means the font is not built. Loaders return copies of this struct as their
// fallback, and those copies share its pointers, which is why UnloadFont has to recognise them.
Font defaultFont = {};
// Pixels added between lines, not scaled by the font size: at size 20 with 2 here, lines start 22
// pixels apart. DrawTextEx and MeasureTextEx both read it, so a change affects drawing and
// measuring together.
int textLineSpacing = 2;

// The default font is drawn from stb_easy_font's stroke glyphs: printable
// ASCII on a 10-pixel cell, plus codepoint 127 as a solid block whose inner
// texel serves as the shapes texture.
constexpr int kDefaultFirstChar = 32;
// Codepoints 32 to 127 inclusive. The block is therefore the last entry, index 95, and
// LoadFontDefault relies on that position.
constexpr int kDefaultGlyphCount = 96;
constexpr int kDefaultCell = 10;
constexpr int kDefaultAtlasSize = 128;

// Lays the glyphs out left to right in rows of a one-byte coverage map, recording a rectangle for
// each, then widens the map to gray-alpha and uploads it. The pen starts at 1 and moves by width +
// 1, so an empty texel separates neighbours and filtering does not pull in the next glyph.
void BuildDefaultFont() {
    const int atlasSize = kDefaultAtlasSize;
    unsigned char *gray = (unsigned char *)RL_CALLOC((size_t)atlasSize * atlasSize, 1);
    defaultFont.baseSize = kDefaultCell;
    defaultFont.glyphCount = kDefaultGlyphCount;
    defaultFont.glyphPadding = 0;
    defaultFont.recs = (Rectangle *)RL_CALLOC(kDefaultGlyphCount, sizeof(Rectangle));
    defaultFont.glyphs = (GlyphInfo *)RL_CALLOC(kDefaultGlyphCount, sizeof(GlyphInfo));

    // Static keeps 64 KiB off the stack. The buffer is refilled for each glyph, so its quads must
    // be rasterised before the next print call.
    static char quads[64 * 1024];
    unsigned char white[4] = { 255, 255, 255, 255 };
    int penX = 1, penY = 1;
    for (int i = 0; i < kDefaultGlyphCount; i++) {
        int codepoint = kDefaultFirstChar + i;
        char text[2] = { (char)codepoint, 0 };
        int width = 3;
        int quadCount = 0;
        if (codepoint < 127) {
            // One pixel less than the library's advance; the gap between letters comes back
            // through the spacing that DrawText adds, 1 pixel at size 10.
            width = stb_easy_font_width(text) - 1;
            if (width < 1) width = 1;
            if (codepoint != ' ') quadCount = stb_easy_font_print(0.0f, 0.0f, text, white, quads, sizeof(quads));
        }
        // Starts a new row when the glyph and its gap would cross the right edge. It must come
        // before the pixels are written, since both the writes and the rectangle use the final pen
        // position.
        if (penX + width + 1 > atlasSize) {
            penX = 1;
            penY += kDefaultCell + 1;
        }
        if (codepoint == 127) {
            for (int y = 0; y < 3; y++) for (int x = 0; x < 3; x++) gray[(penY + y) * atlasSize + penX + x] = 255;
        } else {
            const float *v = (const float *)quads;
            for (int q = 0; q < quadCount; q++) {
                // Each quad is four vertices of x, y, z and a packed colour.
                int x0 = (int)v[q * 16 + 0], y0 = (int)v[q * 16 + 1];
                // A vertex takes 16 bytes, or 4 floats, so a quad spans 16 floats and float 8
                // begins the third vertex, the corner opposite the first.
                int x1 = (int)v[q * 16 + 8], y1 = (int)v[q * 16 + 9];
                // Clipped to the glyph's own cell so that a stroke cannot spill into a neighbour's
                // texels.
                for (int y = y0; y < y1 && y < kDefaultCell; y++) {
                    for (int x = x0; x < x1 && x < width; x++) {
                        if (x >= 0 && y >= 0) gray[(penY + y) * atlasSize + penX + x] = 255;
                    }
                }
            }
        }
        defaultFont.recs[i] = Rectangle{ (float)penX, (float)penY, (float)width, (float)kDefaultCell };
        defaultFont.glyphs[i].value = codepoint;
        defaultFont.glyphs[i].offsetX = 0;
        defaultFont.glyphs[i].offsetY = 0;
        // Zero tells DrawTextEx and MeasureTextEx to advance by the rectangle's width instead.
        defaultFont.glyphs[i].advanceX = 0;
        penX += width + 1;
    }

    Image atlas = {};
    atlas.width = atlasSize;
    atlas.height = atlasSize;
    atlas.mipmaps = 1;
    atlas.format = PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA;
    unsigned char *grayAlpha = (unsigned char *)RL_MALLOC((size_t)atlasSize * atlasSize * 2);
    for (int i = 0; i < atlasSize * atlasSize; i++) {
        // Gray stays white and coverage goes to alpha, so multiplying by the tint gives the text
        // colour while blending shapes the letter.
        grayAlpha[2 * i] = 255;
        grayAlpha[2 * i + 1] = gray[i];
    }
    RL_FREE(gray);
    atlas.data = grayAlpha;
    defaultFont.texture = LoadTextureFromImage(atlas);
    // Cut from the atlas while its pixels are still in memory, so this has to happen before
    // UnloadImage. Each glyph owns its own copy.
    for (int i = 0; i < kDefaultGlyphCount; i++) defaultFont.glyphs[i].image = ImageFromImage(atlas, defaultFont.recs[i]);
    UnloadImage(atlas);
    TraceLog(LOG_INFO, "FONT: Default font loaded successfully (%i glyphs)", defaultFont.glyphCount);
}

// Hands out four buffers in turn, per thread. The results of the last four calls stay readable
// together; a fifth call on the same thread overwrites the first.
char *TextBuffer() {
    static thread_local char buffers[kMaxTextFormatBuffers][kMaxTextBufferLength];
    static thread_local int index = 0;
    char *b = buffers[index];
    index = (index + 1) % kMaxTextFormatBuffers;
    memset(b, 0, kMaxTextBufferLength);
    return b;
}

}  // namespace

extern "C" {

void LoadFontDefault(void) {
    // Already built: a second call would otherwise replace the glyph arrays and the texture
    // without releasing them.
    if (defaultFont.texture.id != 0) return;
    BuildDefaultFont();
    // Shapes sample the centre of the solid block so they batch with text.
    Rectangle block = defaultFont.recs[kDefaultGlyphCount - 1];
    // The block is 3x3, so an offset of 1 picks its middle texel, which has white texels on all
    // sides.
    SetShapesTexture(defaultFont.texture, Rectangle{ block.x + 1.0f, block.y + 1.0f, 1.0f, 1.0f });
}

void UnloadFontDefault(void) {
    // Makes a repeated call, or one before loading, do nothing.
    if (defaultFont.texture.id == 0) return;
    for (int i = 0; i < defaultFont.glyphCount; i++) UnloadImage(defaultFont.glyphs[i].image);
    UnloadTexture(defaultFont.texture);
    RL_FREE(defaultFont.glyphs);
    RL_FREE(defaultFont.recs);
    // Clearing the struct resets the id to 0, so LoadFontDefault can build again, and the shapes
    // texture is reset next because it pointed into the texture just released.
    defaultFont = Font{};
    SetShapesTexture(Texture2D{}, Rectangle{});
}

Font GetFontDefault(void) { return defaultFont; }

// Chooses by extension alone. TrueType and OpenType files load at 32 pixels with the default 95
// characters; anything else gets the built-in font, so the caller still has something to draw
// with.
Font LoadFont(const char *fileName) {
    Font font = {};
    if (IsFileExtension(fileName, ".ttf;.otf")) {
        font = LoadFontEx(fileName, kFontTtfDefaultSize, nullptr, kFontTtfDefaultNumChars);
    } else {
        TraceLog(LOG_WARNING, "FONT: [%s] Font format not supported, using default font", fileName);
        font = GetFontDefault();
    }
    return font;
}

// Reads the file and passes its extension on as the type. A failed read and a failed decode meet
// in the same check on the texture id.
Font LoadFontEx(const char *fileName, int fontSize, int *codepoints, int codepointCount) {
    Font font = {};
    int dataSize = 0;
    unsigned char *fileData = LoadFileData(fileName, &dataSize);
    if (fileData != nullptr) {
        font = LoadFontFromMemory(GetFileExtension(fileName), fileData, dataSize, fontSize, codepoints, codepointCount);
        // The file bytes can go here because the glyphs were already rasterised into their own
        // bitmaps.
        UnloadFileData(fileData);
    }
    if (font.texture.id == 0) {
        TraceLog(LOG_WARNING, "FONT: [%s] Failed to load font texture -> Using default font", fileName);
        font = GetFontDefault();
    }
    return font;
}

// Rasterises the glyphs, packs them and uploads the atlas. The glyph and rectangle arrays, along
// with the texture, then belong to the returned font and are released by UnloadFont.
Font LoadFontFromMemory(const char *fileType, const unsigned char *fileData, int dataSize, int fontSize, int *codepoints, int codepointCount) {
    Font font = {};
    font.baseSize = fontSize;
    font.glyphCount = (codepointCount > 0) ? codepointCount : kFontTtfDefaultNumChars;
    font.glyphPadding = 0;
    if (fileType != nullptr && (strcasecmp(fileType, ".ttf") == 0 || strcasecmp(fileType, ".otf") == 0)) {
        font.glyphs = LoadFontData(fileData, dataSize, font.baseSize, codepoints, font.glyphCount, FONT_DEFAULT);
    }
    // Covers an unknown file type as well as data the parser refused. Padding is set only after
    // this point.
    if (font.glyphs == nullptr) return GetFontDefault();
    font.glyphPadding = kFontTtfDefaultCharsPadding;
    Image atlas = GenImageFontAtlas(font.glyphs, &font.recs, font.glyphCount, font.baseSize, font.glyphPadding, 0);
    font.texture = LoadTextureFromImage(atlas);
    // Glyph images take the atlas's gray-alpha pixels.
    for (int i = 0; i < font.glyphCount; i++) {
        // The one-channel bitmap from the rasteriser is released before the atlas cut-out replaces
        // it.
        UnloadImage(font.glyphs[i].image);
        font.glyphs[i].image = ImageFromImage(atlas, font.recs[i]);
    }
    UnloadImage(atlas);
    TraceLog(LOG_INFO, "FONT: Data loaded successfully (%i pixel size | %i glyphs)", font.baseSize, font.glyphCount);
    return font;
}

bool IsFontValid(Font font) {
    return font.baseSize > 0 && font.glyphCount > 0 && font.recs != nullptr && font.glyphs != nullptr && font.texture.id > 0;
}

// Rasterises one bitmap per requested codepoint. The scale is the pixel height divided by ascent
// minus descent: size 32 with ascent 1536 and descent -512 gives 1/64, so an advance of 1024 units
// becomes 16 pixels. The result is released with UnloadFontData.
GlyphInfo *LoadFontData(const unsigned char *fileData, int dataSize, int fontSize, int *codepoints, int codepointCount, int type) {
    if (fileData == nullptr || dataSize <= 0 || fontSize <= 0) return nullptr;
    stbtt_fontinfo fontInfo;
    if (!stbtt_InitFont(&fontInfo, fileData, 0)) {
        TraceLog(LOG_WARNING, "FONT: Failed to process TTF font data");
        return nullptr;
    }
    float scaleFactor = stbtt_ScaleForPixelHeight(&fontInfo, (float)fontSize);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&fontInfo, &ascent, &descent, &lineGap);
    codepointCount = (codepointCount > 0) ? codepointCount : kFontTtfDefaultNumChars;

    GlyphInfo *glyphs = (GlyphInfo *)RL_CALLOC((size_t)codepointCount, sizeof(GlyphInfo));
    for (int i = 0; i < codepointCount; i++) {
        // Without a list, codepoints count up from 32, so index 33 is 'A' (65).
        int ch = (codepoints != nullptr) ? codepoints[i] : kFontTtfDefaultFirstChar + i;
        GlyphInfo &g = glyphs[i];
        g.value = ch;
        int chw = 0, chh = 0;
        int index = stbtt_FindGlyphIndex(&fontInfo, ch);
        if (index <= 0) {
            TraceLog(LOG_DEBUG, "FONT: Failed to find codepoint: %i", ch);
            // A missing glyph keeps its slot with only the value set, so the array still matches
            // the caller's codepoint order. Its zero-sized image takes no pixels in the atlas.
            continue;
        }
        if (type == FONT_SDF) {
            // A space has no outline to measure a distance from; its cell is made further down.
            if (ch != ' ') {
                g.image.data = stbtt_GetCodepointSDF(&fontInfo, scaleFactor, ch, kFontSdfCharPadding, kFontSdfOnEdgeValue,
                                                     kFontSdfPixelDistScale, &chw, &chh, &g.offsetX, &g.offsetY);
            }
        } else {
            g.image.data = stbtt_GetCodepointBitmap(&fontInfo, scaleFactor, scaleFactor, ch, &chw, &chh, &g.offsetX, &g.offsetY);
        }
        int advance = 0;
        stbtt_GetCodepointHMetrics(&fontInfo, ch, &advance, nullptr);
        g.advanceX = (int)((float)advance * scaleFactor);
        if (g.image.data != nullptr) {
            g.image.width = chw;
            g.image.height = chh;
            g.image.mipmaps = 1;
            g.image.format = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE;
            // Offsets are relative to the top of the line, not the baseline.
            g.offsetY += (int)((float)ascent * scaleFactor);
        }
        // With size 32 and an advance of 8, the space becomes an 8x32 bitmap of zeros.
        if (ch == ' ' && g.advanceX > 0) {
            // An empty cell, so the space still takes room in the atlas.
            if (g.image.data != nullptr) free(g.image.data);
            g.image.data = RL_CALLOC((size_t)g.advanceX * fontSize, 1);
            g.image.width = g.advanceX;
            g.image.height = fontSize;
            g.image.mipmaps = 1;
            g.image.format = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE;
        }
        if (type == FONT_BITMAP && g.image.data != nullptr) {
            unsigned char *p = (unsigned char *)g.image.data;
            for (int k = 0; k < chw * chh; k++) p[k] = (p[k] < kFontBitmapAlphaThreshold) ? 0 : 255;
        }
    }
    return glyphs;
}

// Picks a square size, places each glyph image and records where it went. Rectangles exclude the
// padding, and DrawTextCodepoint adds it back. On success the caller owns both the returned pixels
// and the array stored in glyphRecs.
Image GenImageFontAtlas(const GlyphInfo *glyphs, Rectangle **glyphRecs, int glyphCount, int fontSize, int padding, int packMethod) {
    Image atlas = {};
    if (glyphRecs != nullptr) *glyphRecs = nullptr;
    if (glyphs == nullptr || glyphRecs == nullptr) {
        TraceLog(LOG_WARNING, "FONT: Provided chars info not valid, returning empty image atlas");
        return atlas;
    }
    glyphCount = (glyphCount > 0) ? glyphCount : kFontTtfDefaultNumChars;
    Rectangle *recs = (Rectangle *)RL_CALLOC((size_t)glyphCount, sizeof(Rectangle));

    int totalWidth = 0, maxGlyphWidth = 0;
    for (int i = 0; i < glyphCount; i++) {
        if (glyphs[i].image.width > maxGlyphWidth) maxGlyphWidth = glyphs[i].image.width;
        totalWidth += glyphs[i].image.width + 2 * padding;
    }
    // A square atlas, doubled until the rows of glyphs fit.
    int paddedFontSize = fontSize + 2 * padding;
    int rowCount = 0, imageSize = 64;
    // With 95 glyphs 16 wide, size 32 and padding 4, the total is 95 * 24 = 2280. At 256 there are
    // 6 rows, room for 240 * 6 = 1440, which is too little; at 512 there are 12 rows and room for
    // 5952, so the loop ends. As rowCount starts at 0, glyphs with any width lead to at least 128.
    while (totalWidth > (imageSize - maxGlyphWidth) * rowCount || imageSize <= maxGlyphWidth + 2 * padding) {
        imageSize *= 2;
        rowCount = imageSize / (paddedFontSize > 0 ? paddedFontSize : 1);
        if (imageSize > 16384) break;
    }
    atlas.width = imageSize;
    atlas.height = imageSize;
    atlas.mipmaps = 1;
    atlas.format = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE;
    unsigned char *pixels = (unsigned char *)RL_CALLOC((size_t)atlas.width * atlas.height, 1);

    // Copies one glyph into the atlas, skipping pixels outside it and glyphs without a bitmap.
    auto blit = [&](const GlyphInfo &g, int ox, int oy) {
        const unsigned char *src = (const unsigned char *)g.image.data;
        if (src == nullptr) return;
        for (int y = 0; y < g.image.height; y++) {
            int ay = oy + y;
            if (ay < 0 || ay >= atlas.height) continue;
            for (int x = 0; x < g.image.width; x++) {
                int ax = ox + x;
                if (ax < 0 || ax >= atlas.width) continue;
                pixels[(size_t)ay * atlas.width + ax] = src[(size_t)y * g.image.width + x];
            }
        }
    };

    if (packMethod == 0) {
        int offsetX = padding, offsetY = padding;
        for (int i = 0; i < glyphCount; i++) {
            // In a 128-wide atlas with padding 4 and glyphs 16 wide, a row starts glyphs at 4, 28,
            // 52, 76 and 100; the next offset, 124, is past the limit of 104 and wraps.
            if (offsetX >= atlas.width - glyphs[i].image.width - 2 * padding) {
                offsetX = padding;
                offsetY += fontSize + 2 * padding;
                // No room for another row: this glyph and the ones after it are logged and keep
                // zeroed rectangles.
                if (offsetY > atlas.height - fontSize - padding) {
                    for (int j = i; j < glyphCount; j++) TraceLog(LOG_WARNING, "FONT: Failed to package character (%i)", j);
                    break;
                }
            }
            blit(glyphs[i], offsetX, offsetY);
            recs[i] = Rectangle{ (float)offsetX, (float)offsetY, (float)glyphs[i].image.width, (float)glyphs[i].image.height };
            offsetX += glyphs[i].image.width + 2 * padding;
        }
    } else {
        stbrp_context context;
        stbrp_node *nodes = (stbrp_node *)RL_CALLOC((size_t)glyphCount, sizeof(stbrp_node));
        stbrp_rect *rects = (stbrp_rect *)RL_CALLOC((size_t)glyphCount, sizeof(stbrp_rect));
        stbrp_init_target(&context, atlas.width, atlas.height, nodes, glyphCount);
        for (int i = 0; i < glyphCount; i++) {
            rects[i].id = i;
            // The packer sees the glyph with its padding on both sides, so the offsets below step
            // inwards by one padding to reach the glyph.
            rects[i].w = glyphs[i].image.width + 2 * padding;
            rects[i].h = glyphs[i].image.height + 2 * padding;
        }
        stbrp_pack_rects(&context, rects, glyphCount);
        for (int i = 0; i < glyphCount; i++) {
            recs[i] = Rectangle{ (float)(rects[i].x + padding), (float)(rects[i].y + padding), (float)glyphs[i].image.width,
                                 (float)glyphs[i].image.height };
            if (rects[i].was_packed) blit(glyphs[i], rects[i].x + padding, rects[i].y + padding);
            else TraceLog(LOG_WARNING, "FONT: Failed to package character (%i)", i);
        }
        RL_FREE(rects);
        RL_FREE(nodes);
    }

    // A 3x3 white block in the bottom-right corner lets shapes share the atlas.
    for (int i = 0, k = atlas.width * atlas.height - 1; i < 3; i++, k -= atlas.width) {
        pixels[k] = 255;
        pixels[k - 1] = 255;
        pixels[k - 2] = 255;
    }
    unsigned char *grayAlpha = (unsigned char *)RL_MALLOC((size_t)atlas.width * atlas.height * 2);
    for (int i = 0; i < atlas.width * atlas.height; i++) {
        grayAlpha[2 * i] = 255;
        grayAlpha[2 * i + 1] = pixels[i];
    }
    RL_FREE(pixels);
    atlas.data = grayAlpha;
    atlas.format = PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA;
    *glyphRecs = recs;
    return atlas;
}

// Releases each glyph's image before the array that holds the pointers to them.
void UnloadFontData(GlyphInfo *glyphs, int glyphCount) {
    if (glyphs == nullptr) return;
    for (int i = 0; i < glyphCount; i++) UnloadImage(glyphs[i].image);
    RL_FREE(glyphs);
}

void UnloadFont(Font font) {
    // A loader may have returned the shared default font as its fallback, and releasing that here
    // would break text for everybody else. Only UnloadFontDefault does so.
    if (font.texture.id == defaultFont.texture.id) return;
    UnloadFontData(font.glyphs, font.glyphCount);
    UnloadTexture(font.texture);
    RL_FREE(font.recs);
    TraceLog(LOG_INFO, "FONT: Unloaded font data from RAM and VRAM");
}

void DrawFPS(int posX, int posY) {
    Color color = LIME;
    int fps = GetFPS();
    // Green from 30 up, orange from 15 to 29, red below 15.
    if (fps < 30 && fps >= 15) color = ORANGE;
    else if (fps < 15) color = RED;
    DrawText(TextFormat("%2i FPS", fps), posX, posY, 20, color);
}

void DrawText(const char *text, int posX, int posY, int fontSize, Color color) {
    if (defaultFont.texture.id == 0) return;
    // The built-in font has a 10-pixel cell and is not drawn smaller. Spacing follows in whole
    // steps: size 20 gives 2, size 25 also 2.
    if (fontSize < kDefaultFontSize) fontSize = kDefaultFontSize;
    int spacing = fontSize / kDefaultFontSize;
    DrawTextEx(defaultFont, text, Vector2{ (float)posX, (float)posY }, (float)fontSize, (float)spacing, color);
}

// Walks the string by codepoint with a pen relative to position. A font without a texture is
// swapped for the default one, so text still appears when a font failed to load.
void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing, Color tint) {
    if (text == nullptr) return;
    if (font.texture.id == 0) font = defaultFont;
    if (font.glyphs == nullptr || font.baseSize <= 0) return;
    int size = (int)TextLength(text);
    float textOffsetY = 0.0f, textOffsetX = 0.0f;
    float scaleFactor = fontSize / (float)font.baseSize;
    for (int i = 0; i < size;) {
        int codepointByteCount = 0;
        int codepoint = GetCodepointNext(&text[i], &codepointByteCount);
        int index = GetGlyphIndex(font, codepoint);
        if (codepoint == '\n') {
            // The line step uses the requested size and not the glyph heights, so lines stay
            // evenly spaced.
            textOffsetY += fontSize + (float)textLineSpacing;
            textOffsetX = 0.0f;
        } else {
            // Blanks only move the pen, which saves a quad for each.
            if (codepoint != ' ' && codepoint != '\t') {
                DrawTextCodepoint(font, codepoint, Vector2{ position.x + textOffsetX, position.y + textOffsetY }, fontSize, tint);
            }
            if (font.glyphs[index].advanceX == 0) textOffsetX += font.recs[index].width * scaleFactor + spacing;
            else textOffsetX += (float)font.glyphs[index].advanceX * scaleFactor + spacing;
        }
        // Advances by the bytes decoded, at least 1 even for malformed input, so the loop ends.
        i += codepointByteCount;
    }
}

// The matrix calls apply to the text in reverse: shift by -origin, rotate about z, then move to
// position. The origin point of the text therefore lands on position and is the pivot.
void DrawTextPro(Font font, const char *text, Vector2 position, Vector2 origin, float rotation, float fontSize, float spacing, Color tint) {
    rlPushMatrix();
    rlTranslatef(position.x, position.y, 0.0f);
    rlRotatef(rotation, 0.0f, 0.0f, 1.0f);
    rlTranslatef(-origin.x, -origin.y, 0.0f);
    DrawTextEx(font, text, Vector2{ 0.0f, 0.0f }, fontSize, spacing, tint);
    rlPopMatrix();
}

void DrawTextCodepoint(Font font, int codepoint, Vector2 position, float fontSize, Color tint) {
    if (font.glyphs == nullptr || font.recs == nullptr) return;
    int index = GetGlyphIndex(font, codepoint);
    float scaleFactor = fontSize / (float)font.baseSize;
    float pad = (float)font.glyphPadding;
    const Rectangle &rec = font.recs[index];
    // Source and destination grow by the same padding, so soft edges and distance fields outside
    // the glyph box are kept. At size 64 from a 32-pixel font with padding 4, a 16x24 glyph
    // samples 24x32 texels and covers 48x64 pixels, starting 8 pixels further up and left.
    Rectangle dstRec = { position.x + (float)font.glyphs[index].offsetX * scaleFactor - pad * scaleFactor,
                         position.y + (float)font.glyphs[index].offsetY * scaleFactor - pad * scaleFactor,
                         (rec.width + 2.0f * pad) * scaleFactor, (rec.height + 2.0f * pad) * scaleFactor };
    Rectangle srcRec = { rec.x - pad, rec.y - pad, rec.width + 2.0f * pad, rec.height + 2.0f * pad };
    DrawTexturePro(font.texture, srcRec, dstRec, Vector2{ 0.0f, 0.0f }, 0.0f, tint);
}

void SetTextLineSpacing(int spacing) { textLineSpacing = spacing; }

// Applies the same minimum size and spacing as DrawText, so the width matches what that draws.
// Without the default font the result is 0.
int MeasureText(const char *text, int fontSize) {
    Vector2 textSize = { 0.0f, 0.0f };
    if (defaultFont.texture.id != 0) {
        if (fontSize < kDefaultFontSize) fontSize = kDefaultFontSize;
        int spacing = fontSize / kDefaultFontSize;
        textSize = MeasureTextEx(defaultFont, text, (float)fontSize, (float)spacing);
    }
    return (int)textSize.x;
}

// Sums advances in font units of baseSize, scaling once at the end. Two glyphs 5 wide from a
// 10-pixel font at size 20 with spacing 2 give 10 * 2 + 1 * 2 = 22. Spacing falls between
// characters, hence the count less one.
Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing) {
    Vector2 textSize = { 0.0f, 0.0f };
    if (font.texture.id == 0 || font.glyphs == nullptr || text == nullptr || text[0] == '\0') return textSize;
    int size = (int)TextLength(text);
    int tempByteCounter = 0, byteCounter = 0;
    float textWidth = 0.0f, tempTextWidth = 0.0f;
    float textHeight = fontSize;
    float scaleFactor = fontSize / (float)font.baseSize;
    for (int i = 0; i < size;) {
        byteCounter++;
        int codepointByteCount = 0;
        int letter = GetCodepointNext(&text[i], &codepointByteCount);
        int index = GetGlyphIndex(font, letter);
        i += codepointByteCount;
        if (letter != '\n') {
            if (font.glyphs[index].advanceX > 0) textWidth += (float)font.glyphs[index].advanceX;
            else textWidth += font.recs[index].width + (float)font.glyphs[index].offsetX;
        } else {
            // Keeps the widest line so far before the width restarts. The longest character count
            // is tracked separately and may come from a different line.
            if (tempTextWidth < textWidth) tempTextWidth = textWidth;
            byteCounter = 0;
            textWidth = 0.0f;
            textHeight += fontSize + (float)textLineSpacing;
        }
        if (tempByteCounter < byteCounter) tempByteCounter = byteCounter;
    }
    if (tempTextWidth < textWidth) tempTextWidth = textWidth;
    textSize.x = tempTextWidth * scaleFactor + (float)(tempByteCounter - 1) * spacing;
    textSize.y = textHeight;
    return textSize;
}

// Linear search, run for each character drawn or measured, so large codepoint sets cost more per
// letter. Without a match it returns the index of '?', or 0 when the font has no '?'.
int GetGlyphIndex(Font font, int codepoint) {
    int fallbackIndex = 0;
    for (int i = 0; i < font.glyphCount; i++) {
        if (font.glyphs[i].value == '?') fallbackIndex = i;
        if (font.glyphs[i].value == codepoint) return i;
    }
    return fallbackIndex;
}

GlyphInfo GetGlyphInfo(Font font, int codepoint) {
    GlyphInfo info = {};
    if (font.glyphs == nullptr) return info;
    return font.glyphs[GetGlyphIndex(font, codepoint)];
}

Rectangle GetGlyphAtlasRec(Font font, int codepoint) {
    Rectangle rec = { 0.0f, 0.0f, 0.0f, 0.0f };
    if (font.recs == nullptr) return rec;
    return font.recs[GetGlyphIndex(font, codepoint)];
}

// ---------------------------------------------------------------- UTF-8

int GetCodepointNext(const char *text, int *codepointSize) {
    // Unsigned bytes are needed: where char is signed, lead bytes of 0x80 and above would be
    // negative in the comparison further down.
    const unsigned char *ptr = (const unsigned char *)text;
    int codepoint = 0x3f;  // '?' for anything malformed
    *codepointSize = 1;
    if (ptr[0] == 0) {
        *codepointSize = 1;
        return 0;
    }
    if ((ptr[0] & 0xf8) == 0xf0) {
        // The checks run left to right and stop at the first byte that is not a continuation. A
        // terminator fails the test, so a sequence cut off by the end of the string is not read
        // past it.
        if ((ptr[1] & 0xc0) == 0x80 && (ptr[2] & 0xc0) == 0x80 && (ptr[3] & 0xc0) == 0x80) {
            codepoint = ((ptr[0] & 0x07) << 18) | ((ptr[1] & 0x3f) << 12) | ((ptr[2] & 0x3f) << 6) | (ptr[3] & 0x3f);
            *codepointSize = 4;
        }
    } else if ((ptr[0] & 0xf0) == 0xe0) {
        if ((ptr[1] & 0xc0) == 0x80 && (ptr[2] & 0xc0) == 0x80) {
            codepoint = ((ptr[0] & 0x0f) << 12) | ((ptr[1] & 0x3f) << 6) | (ptr[2] & 0x3f);
            *codepointSize = 3;
        }
    } else if ((ptr[0] & 0xe0) == 0xc0) {
        if ((ptr[1] & 0xc0) == 0x80) {
            codepoint = ((ptr[0] & 0x1f) << 6) | (ptr[1] & 0x3f);
            *codepointSize = 2;
        }
    } else if (ptr[0] < 0x80) {
        codepoint = ptr[0];
        *codepointSize = 1;
    }
    return codepoint;
}

int GetCodepoint(const char *text, int *codepointSize) { return GetCodepointNext(text, codepointSize); }

int GetCodepointCount(const char *text) {
    int count = 0;
    for (const char *p = text; p != nullptr && *p != '\0';) {
        int size = 0;
        GetCodepointNext(p, &size);
        p += size;
        count++;
    }
    return count;
}

// Counts first, then decodes the same way into an array of that size. Empty or null text gives a
// count of 0 but still allocates one element. Release it with UnloadCodepoints.
int *LoadCodepoints(const char *text, int *count) {
    int n = GetCodepointCount(text);
    int *codepoints = (int *)RL_CALLOC((size_t)(n > 0 ? n : 1), sizeof(int));
    int i = 0;
    for (const char *p = text; p != nullptr && *p != '\0' && i < n;) {
        int size = 0;
        codepoints[i++] = GetCodepointNext(p, &size);
        p += size;
    }
    *count = n;
    return codepoints;
}

void UnloadCodepoints(int *codepoints) { RL_FREE(codepoints); }

// Returns a per-thread buffer that the next call on that thread overwrites. It is cleared first,
// so the bytes are terminated by zero. The euro sign, 0x20AC, becomes E2 82 AC with size 3; a
// value above 0x10ffff gives an empty string and size 0.
const char *CodepointToUTF8(int codepoint, int *utf8Size) {
    static thread_local char utf8[6];
    memset(utf8, 0, sizeof(utf8));
    int size = 0;
    if (codepoint <= 0x7f) {
        utf8[0] = (char)codepoint;
        size = 1;
    } else if (codepoint <= 0x7ff) {
        utf8[0] = (char)(((codepoint >> 6) & 0x1f) | 0xc0);
        utf8[1] = (char)((codepoint & 0x3f) | 0x80);
        size = 2;
    } else if (codepoint <= 0xffff) {
        utf8[0] = (char)(((codepoint >> 12) & 0x0f) | 0xe0);
        utf8[1] = (char)(((codepoint >> 6) & 0x3f) | 0x80);
        utf8[2] = (char)((codepoint & 0x3f) | 0x80);
        size = 3;
    } else if (codepoint <= 0x10ffff) {
        utf8[0] = (char)(((codepoint >> 18) & 0x07) | 0xf0);
        utf8[1] = (char)(((codepoint >> 12) & 0x3f) | 0x80);
        utf8[2] = (char)(((codepoint >> 6) & 0x3f) | 0x80);
        utf8[3] = (char)((codepoint & 0x3f) | 0x80);
        size = 4;
    }
    *utf8Size = size;
    return utf8;
}

// The result lives in one of TextBuffer's four rotating buffers, so it must be copied if it has to
// outlast the next few calls, and it must not be freed.
const char *TextFormat(const char *text, ...) {
    char *buffer = TextBuffer();
    va_list args;
    va_start(args, text);
    int required = vsnprintf(buffer, kMaxTextBufferLength, text, args);
    va_end(args);
    // Mark a cut result visibly rather than silently.
    if (required >= kMaxTextBufferLength) strcpy(buffer + kMaxTextBufferLength - 4, "...");
    return buffer;
}

// Length in bytes, not characters; GetCodepointCount gives the latter.
unsigned int TextLength(const char *text) { return text != nullptr ? (unsigned int)strlen(text) : 0u; }

}  // extern "C"
