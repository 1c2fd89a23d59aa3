/*
 * Draws textures, render targets, custom shaders and blend modes, then compares single pixels with
 * colours worked out by hand. Frame tests queue draws between BeginDrawing and EndDrawing and read
 * the frame back before EndDrawing, while upload tests read the texture itself back with
 * LoadImageFromTexture or, for whole mipmap chains, StoredChain. Sample points are chosen so that
 * a flipped, shifted or unclipped result lands on another colour. GPU objects are released at the
 * end of each test, while the fixture's window still exists.
 */
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zm_test {
namespace {

using TexturesTest = WindowTest;

// 4x4 texture of 2x2 quadrants: red, green (top), blue, white (bottom).
Texture2D QuadrantTexture() {
    // The white fill is what remains as the bottom-right quadrant after the three rectangles
    // below.
    Image image = GenImageColor(4, 4, WHITE);
    ImageDrawRectangle(&image, 0, 0, 2, 2, RED);
    ImageDrawRectangle(&image, 2, 0, 2, 2, GREEN);
    ImageDrawRectangle(&image, 0, 2, 2, 2, BLUE);
    Texture2D texture = LoadTextureFromImage(image);
    // The texels are on the GPU by now, so the CPU copy can go. The caller unloads the returned
    // texture.
    UnloadImage(image);
    return texture;
}

TEST_F(TexturesTest, SourceRectanglesSelectAndMirrorTexels) {
    Texture2D texture = QuadrantTexture();
    ASSERT_TRUE(IsTextureValid(texture));
    BeginDrawing();
    ClearBackground(BLACK);
    // Selects the green quadrant and enlarges it 20 times, to x and y from 10 to 49.
    DrawTexturePro(texture, Rectangle{ 2, 0, 2, 2 }, Rectangle{ 10, 10, 40, 40 }, Vector2{ 0, 0 }, 0.0f, WHITE);
    // Drawn at its own size, so just 2x2 pixels: columns 100 and 101 are blue and 102 is already
    // background.
    DrawTextureRec(texture, Rectangle{ 0, 2, 2, 2 }, Vector2{ 100, 10 }, WHITE);
    // A negative source width mirrors: the green quadrant lands on the left.
    DrawTexturePro(texture, Rectangle{ 0, 0, -4, 4 }, Rectangle{ 200, 10, 40, 40 }, Vector2{ 0, 0 }, 0.0f, WHITE);
    DrawTextureEx(texture, Vector2{ 10, 100 }, 0.0f, 10.0f, Color{ 128, 128, 128, 255 });
    Image shot = Capture();
    EndDrawing();

    EXPECT_TRUE(ColorNear(PixelAt(shot, 30, 30), GREEN));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 10), BLUE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 101, 11), BLUE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 102, 11), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 205, 15), GREEN));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 235, 15), RED));
    // Only the horizontal axis is mirrored: the blue quadrant moves from left to right but stays
    // at the bottom.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 235, 45), BLUE));
    // Tint multiplies: white at half grey, red's green channel stays 0.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 45, 135), Color{ 128, 128, 128, 255 }));
    // RED is (230, 41, 55); times 128/255 that is about (115.4, 20.6, 27.6), and the tolerance of
    // 3 absorbs rounding.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 15, 105), Color{ 115, 20, 27, 255 }, 3));
    UnloadImage(shot);
    UnloadTexture(texture);
}

TEST_F(TexturesTest, RenderTextureCompositedThroughAShader) {
    // Reads the texture as bgra, so red and blue trade places while green and alpha stay. The
    // inputs and uniforms carry the names raylib binds by default, which lets the default vertex
    // shader feed them.
    const char *swapFs =
        "#version 330\n"
        "in vec2 fragTexCoord; in vec4 fragColor; out vec4 finalColor;\n"
        "uniform sampler2D texture0; uniform vec4 colDiffuse;\n"
        "void main() { finalColor = texture(texture0, fragTexCoord).bgra*colDiffuse*fragColor; }\n";
    Shader swap = LoadShaderFromMemory(nullptr, swapFs);
    ASSERT_TRUE(IsShaderValid(swap));
    // An id other than the default shader's shows that the custom source is really in use.
    ASSERT_NE(swap.id, rlGetShaderIdDefault());
    RenderTexture2D target = LoadRenderTexture(64, 64);
    ASSERT_TRUE(IsRenderTextureValid(target));

    BeginTextureMode(target);
    // Clearing to transparent lets the black screen show through wherever the target is left
    // undrawn.
    ClearBackground(BLANK);
    DrawRectangle(0, 0, 32, 64, RED);
    // Drawn second, so it covers the red in the top 16 rows. The target then has green on top, red
    // at the lower left and nothing at the lower right, a layout that exposes a vertical flip.
    DrawRectangle(0, 0, 64, 16, GREEN);  // the top band
    EndTextureMode();

    BeginDrawing();
    ClearBackground(BLACK);
    BeginShaderMode(swap);
    // Render textures are stored bottom-up, so the source height is negated.
    DrawTextureRec(target.texture, Rectangle{ 0, 0, 64, -64 }, Vector2{ 100, 100 }, WHITE);
    EndShaderMode();
    Image shot = Capture();
    EndDrawing();

    // The target is placed at (100, 100), so this is its pixel (10, 40), in the red part; (150,
    // 105) is its (50, 5), in the green band.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 110, 140), Color{ 55, 41, 230, 255 }));  // red, channels swapped
    EXPECT_TRUE(ColorNear(PixelAt(shot, 150, 105), Color{ 48, 228, 0, 255 }));   // green band on top
    EXPECT_TRUE(ColorNear(PixelAt(shot, 150, 140), BLACK));                       // transparent part
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 140), BLACK));                       // outside the target
    UnloadImage(shot);

    // The shader ran only while drawing to the screen, so the stored texels still have their
    // channels in the original order.
    Image back = LoadImageFromTexture(target.texture);
    ASSERT_TRUE(IsImageValid(back));
    // Row 0 of the texture is the bottom of what was drawn.
    EXPECT_TRUE(ColorNear(GetImageColor(back, 5, 0), RED));
    EXPECT_TRUE(ColorNear(GetImageColor(back, 5, 63), GREEN));
    UnloadImage(back);
    UnloadRenderTexture(target);
    UnloadShader(swap);
}

TEST_F(TexturesTest, ShaderUniformsAndExtraSamplers) {
    // Both tint and mask take part in the output, because a GLSL compiler may drop an unused
    // uniform and its location would then be -1. Any texture coordinate would do for a mask of one
    // texel.
    const char *fs =
        "#version 330\n"
        "in vec2 fragTexCoord; in vec4 fragColor; out vec4 finalColor;\n"
        "uniform sampler2D texture0; uniform sampler2D mask; uniform vec4 tint;\n"
        "void main() { finalColor = vec4(tint.rgb*texture(mask, vec2(0.5)).rgb, 1.0); }\n";
    Shader shader = LoadShaderFromMemory(nullptr, fs);
    ASSERT_TRUE(IsShaderValid(shader));
    int tintLoc = GetShaderLocation(shader, "tint");
    int maskLoc = GetShaderLocation(shader, "mask");
    ASSERT_GE(tintLoc, 0);
    ASSERT_GE(maskLoc, 0);
    EXPECT_EQ(GetShaderLocation(shader, "missing"), -1);
    // Zero green in the mask, with full green in the tint, makes the result depend on the mask
    // being sampled.
    Image maskImage = GenImageColor(1, 1, Color{ 255, 0, 255, 255 });
    Texture2D mask = LoadTextureFromImage(maskImage);
    UnloadImage(maskImage);

    BeginDrawing();
    ClearBackground(BLACK);
    BeginShaderMode(shader);
    float tint[4] = { 1.0f, 1.0f, 0.5f, 1.0f };
    // The uniform and the mask are set while the shader is active and before the rectangle is
    // queued, so they are in place when the batch is drawn.
    SetShaderValue(shader, tintLoc, tint, SHADER_UNIFORM_VEC4);
    SetShaderValueTexture(shader, maskLoc, mask);
    DrawRectangle(10, 10, 20, 20, WHITE);
    EndShaderMode();
    DrawRectangle(40, 10, 20, 20, WHITE);  // default shader again
    Image shot = Capture();
    EndDrawing();
    // Tint (1, 1, 0.5) times mask (1, 0, 1) gives (1, 0, 0.5), that is (255, 0, 128). The white of
    // the rectangle plays no part, as the shader ignores fragColor.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 20, 20), Color{ 255, 0, 128, 255 }));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 50, 20), WHITE));
    UnloadImage(shot);
    UnloadTexture(mask);
    UnloadShader(shader);
}

TEST_F(TexturesTest, BrokenShaderSourceGivesAnInvalidShader) {
    Shader broken = LoadShaderFromMemory(nullptr, "#version 330\nvoid main() { this is not glsl }\n");
    EXPECT_FALSE(IsShaderValid(broken));
    // Nothing custom means the default shader itself.
    Shader fallback = LoadShaderFromMemory(nullptr, nullptr);
    EXPECT_EQ(fallback.id, rlGetShaderIdDefault());
    // The location table is the same pointer, not a copy, so the fallback borrows the default
    // shader's data and is not unloaded here.
    EXPECT_EQ(fallback.locs, rlGetShaderLocsDefault());
}

// One mode and the colour the screen should show after the source is blended over the destination.
struct BlendCase {
    int mode;
    Color expected;
};

TEST_F(TexturesTest, EveryBlendModeCombinesAsItsEquation) {
    // Destination (100, 50, 200); source (200, 100, 50) at alpha 128/255.
    const Color dst = { 100, 50, 200, 255 };
    const Color src = { 200, 100, 50, 128 };
    // With source alpha 0.502, red works out as follows. Alpha: 200 * 0.502 + 100 * 0.498 = 150.
    // Additive: 100 + 200 * 0.502 = 200. Multiplied: 200 * 100 / 255 + 100 * 0.498 = 128.
    // Premultiplied: 200 + 100 * 0.498 = 250. Adding colours gives 300, clamped to 255, and
    // subtracting takes the destination from the source, so blue, 50 - 200, clamps to 0.
    const BlendCase cases[] = {
        { BLEND_ALPHA, { 150, 75, 125, 255 } },
        { BLEND_ADDITIVE, { 200, 100, 225, 255 } },
        { BLEND_MULTIPLIED, { 128, 44, 139, 255 } },
        { BLEND_ADD_COLORS, { 255, 150, 250, 255 } },
        { BLEND_SUBTRACT_COLORS, { 100, 50, 0, 255 } },
        { BLEND_ALPHA_PREMULTIPLY, { 250, 125, 150, 255 } },
        { BLEND_CUSTOM, { 200, 100, 50, 255 } },           // ONE, ZERO: the source
        { BLEND_CUSTOM_SEPARATE, { 100, 50, 200, 255 } },  // ZERO, ONE for colour: the destination
    };
    // Both sets of factors are stored before the loop, and the two custom modes take them up when
    // they begin. The sets are opposite for colour, so mixing them up would swap the two expected
    // results.
    rlSetBlendFactors(RL_ONE, RL_ZERO, RL_FUNC_ADD);
    rlSetBlendFactorsSeparate(RL_ZERO, RL_ONE, RL_ONE, RL_ZERO, RL_FUNC_ADD, RL_FUNC_ADD);
    BeginDrawing();
    ClearBackground(dst);
    int i = 0;
    for (const BlendCase &c : cases) {
        BeginBlendMode(c.mode);
        // Squares 20 wide at steps of 30 never overlap, so each blends with the clear colour
        // alone. The sample at 20 + 30 * i is the middle of square i.
        DrawRectangle(10 + 30 * i, 10, 20, 20, src);
        EndBlendMode();
        i++;
    }
    Image shot = Capture();
    EndDrawing();
    i = 0;
    for (const BlendCase &c : cases) {
        EXPECT_TRUE(ColorNear(PixelAt(shot, 20 + 30 * i, 20), c.expected, 3)) << "blend mode " << c.mode;
        i++;
    }
    UnloadImage(shot);
}

// The name serves only to label failures.
struct FormatCase {
    int format;
    const char *name;
};

TEST_F(TexturesTest, EveryUncompressedFormatUploadsAndReadsBackUnchanged) {
    const FormatCase cases[] = {
        { PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, "gray" }, { PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA, "gray alpha" },
        { PIXELFORMAT_UNCOMPRESSED_R5G6B5, "565" },      { PIXELFORMAT_UNCOMPRESSED_R8G8B8, "rgb8" },
        { PIXELFORMAT_UNCOMPRESSED_R5G5B5A1, "5551" },   { PIXELFORMAT_UNCOMPRESSED_R4G4B4A4, "4444" },
        { PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, "rgba8" },  { PIXELFORMAT_UNCOMPRESSED_R32, "r32f" },
        { PIXELFORMAT_UNCOMPRESSED_R32G32B32, "rgb32f" }, { PIXELFORMAT_UNCOMPRESSED_R32G32B32A32, "rgba32f" },
        { PIXELFORMAT_UNCOMPRESSED_R16, "r16f" },        { PIXELFORMAT_UNCOMPRESSED_R16G16B16, "rgb16f" },
        { PIXELFORMAT_UNCOMPRESSED_R16G16B16A16, "rgba16f" },
    };
    for (const FormatCase &c : cases) {
        // An odd width checks that rows are not padded to 4 bytes.
        Image image = GenImageGradientLinear(5, 3, 90, Color{ 10, 200, 30, 255 }, Color{ 250, 20, 130, 100 });
        // A gradient with changing alpha gives the texels varied values, so swapped channels or
        // shifted rows would alter the bytes compared below.
        ImageFormat(&image, c.format);
        ASSERT_EQ(image.format, c.format);
        Texture2D texture = LoadTextureFromImage(image);
        ASSERT_NE(texture.id, 0u) << c.name;
        Image back = LoadImageFromTexture(texture);
        ASSERT_TRUE(IsImageValid(back)) << c.name;
        EXPECT_EQ(back.format, c.format);
        int size = GetPixelDataSize(image.width, image.height, image.format);
        // Compares with the bytes that were uploaded, after conversion, so precision lost by
        // ImageFormat does not count. For 5x3 in rgb8 that is 45 bytes; rows padded to 16 instead
        // of 15 would break the match from the second row on.
        EXPECT_EQ(memcmp(image.data, back.data, (size_t)size), 0) << c.name;
        UnloadImage(back);
        UnloadTexture(texture);
        UnloadImage(image);
    }
}

TEST_F(TexturesTest, UpdateTextureReplacesTexelsAndMipmapsAreCounted) {
    Image image = GenImageColor(8, 8, RED);
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    // Four texels for the 2x2 rectangle, in the same 8-bit RGBA layout as the image the texture
    // came from.
    Color patch[4] = { GREEN, GREEN, GREEN, GREEN };
    UpdateTextureRec(texture, Rectangle{ 2, 2, 2, 2 }, patch);
    Image back = LoadImageFromTexture(texture);
    EXPECT_TRUE(ColorNear(GetImageColor(back, 2, 2), GREEN));
    EXPECT_TRUE(ColorNear(GetImageColor(back, 3, 3), GREEN));
    // The patch covers columns and rows 2 and 3, so this is the first texel past its corner.
    EXPECT_TRUE(ColorNear(GetImageColor(back, 4, 4), RED));
    UnloadImage(back);
    // Takes a pointer because it writes the new level count into the struct.
    GenTextureMipmaps(&texture);
    EXPECT_EQ(texture.mipmaps, 4);  // 8, 4, 2, 1
    // Trilinear filtering blends between mipmap levels, so it comes after the chain has been made.
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    UnloadTexture(texture);
}

// Every level of a 2D texture's chain as stored, tightly packed.
std::vector<std::vector<unsigned char>> StoredChain(unsigned int id, int format) {
    unsigned int internal = 0, glFormat = 0, glType = 0;
    rlGetGlTextureFormats(format, &internal, &glFormat, &glType);
    std::vector<std::vector<unsigned char>> levels;
    glBindTexture(GL_TEXTURE_2D, id);
    // The buffers below hold unpadded rows. With the default alignment of 4, a row of 15 bytes
    // would be written as 16 and the last level rows could run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int level = 0;; level++) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        // GL reports size 0 for a level that does not exist, which ends the loop. A 16x8 texture
        // yields 16x8, 8x4, 4x2, 2x1 and 1x1, then stops at level 5.
        if (w == 0 || h == 0) break;
        levels.emplace_back((size_t)GetPixelDataSize(w, h, format));
        glGetTexImage(GL_TEXTURE_2D, level, glFormat, glType, levels.back().data());
    }
    // Puts back GL's default so that later reads are not affected.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return levels;
}

// A texture loaded from an image gets the same mipmaps as the driver makes
// for one drawn into (within a step of rounding per level), in every 8-bit
// format and for sizes that halve exactly, oddly and down to one row.
TEST_F(TexturesTest, MipmapsOfLoadedTexelsMatchTheDriversOwn) {
    const int formats[] = {PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
                           PIXELFORMAT_UNCOMPRESSED_R8G8B8, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    struct Size {
        int width, height;
    };
    // 37x12 halves to 18x6, 9x3, 4x1, 2x1 and 1x1, which mixes even and odd steps and reaches one
    // row before one column.
    const Size sizes[] = {{16, 8}, {37, 12}, {5, 1}, {803, 228}};
    // A fixed seed repeats the same noise on each run with the same C library, so a failure can be
    // reproduced.
    srand(7);
    for (const int format : formats) {
        for (const Size size : sizes) {
            Image image = GenImageColor(size.width, size.height, BLACK);
            // Converted before the noise is written, because the buffer's size and layout depend
            // on the format.
            ImageFormat(&image, format);
            auto *bytes = static_cast<unsigned char *>(image.data);
            for (int i = 0; i < GetPixelDataSize(size.width, size.height, format); i++) bytes[i] = (unsigned char)(rand() & 255);
            Texture2D loaded = LoadTextureFromImage(image);
            // Attached to a framebuffer, a texture's chain is the driver's.
            Texture2D drawn = LoadTextureFromImage(image);
            const unsigned int framebuffer = rlLoadFramebuffer();
            // Has to happen before the mipmaps are generated, as the attachment is what sends this
            // texture down the driver's path.
            rlFramebufferAttach(framebuffer, drawn.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
            GenTextureMipmaps(&loaded);
            GenTextureMipmaps(&drawn);
            const auto ours = StoredChain(loaded.id, format), theirs = StoredChain(drawn.id, format);
            // Fatal, because the loop below indexes both chains by the first one's length.
            ASSERT_EQ(ours.size(), theirs.size()) << size.width << "x" << size.height << " format " << format;
            EXPECT_EQ(ours.size(), (size_t)loaded.mipmaps);
            for (size_t level = 0; level < ours.size(); level++) {
                ASSERT_EQ(ours[level].size(), theirs[level].size());
                int worst = 0;
                for (size_t i = 0; i < ours[level].size(); i++) worst = std::max(worst, std::abs(ours[level][i] - theirs[level][i]));
                // The allowance equals the level number: level 0 must be identical, since both
                // textures hold the same upload, and level 3 may be off by 3 as rounding errors
                // build up.
                EXPECT_LE(worst, (int)level) << size.width << "x" << size.height << " format " << format << " level "
                                             << level;
            }
            rlUnloadFramebuffer(framebuffer);
            UnloadTexture(drawn);
            UnloadTexture(loaded);
            UnloadImage(image);
        }
    }
}

TEST_F(TexturesTest, ScreenReadBackIsTopDownAndOpaque) {
    BeginDrawing();
    // Cleared with alpha 0, so an alpha of 255 in the result must come from the read-back and not
    // from the frame.
    ClearBackground(Color{ 0, 0, 0, 0 });
    DrawRectangle(0, 0, kWidth, 10, RED);
    // The rectangle may still be waiting in the batch; without this flush the read could miss it.
    rlDrawRenderBatchActive();
    unsigned char *pixels = rlReadScreenPixels(kWidth, kHeight);
    EndDrawing();
    ASSERT_NE(pixels, nullptr);
    // The first byte is the red channel of the top-left pixel, and 230 is RED's. Read bottom-up,
    // it would be 0.
    EXPECT_EQ(pixels[0], 230);
    EXPECT_EQ(pixels[3], 255);
    // Offset of the first pixel of the last row, at 4 bytes per pixel. It lies far below the red
    // band, so it must be black.
    size_t last = ((size_t)(kHeight - 1) * kWidth) * 4;
    EXPECT_EQ(pixels[last], 0);
    EXPECT_EQ(pixels[last + 3], 255);
    // The read returns a buffer that the caller owns.
    RL_FREE(pixels);
}

}  // namespace
}  // namespace zm_test
