/*
 * Tests the upload of stone images to the GPU and the placeholder a cache shows for a page it does
 * not have. Textures are checked by reading their pixels and parameters back through OpenGL, so
 * each test needs the window the fixture opens.
 */
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "infra/render/stone/stone_texture_upload.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "tests/raylib/display.h"
#include "tests/server/temp_dir.h"

namespace {

using infra::render_internal::UploadStoneImage;
using StoneUpload = zm_test::WindowTest;

// At 64 x 64 no channel wraps: the colours reach 252 and alpha falls from 255 to 192. No two
// pixels are equal, so swapped rows, columns or channels would show in a comparison.
application::StoneImage Gradient(int width, int height) {
    application::StoneImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t((x + y) * 2);
            p[3] = uint8_t(255 - x);
        }
    }
    return image;
}

GLint Parameter(const Texture& texture, GLenum name) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// Returns the pixels of the texture's largest level, or nothing when the format is not RGBA with 8
// bits a channel, so that a comparison then fails.
std::vector<uint8_t> ReadBack(const Texture& texture) {
    Image image = LoadImageFromTexture(texture);
    std::vector<uint8_t> pixels;
    if (image.data != nullptr && image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        const auto* bytes = static_cast<const uint8_t*>(image.data);
        pixels.assign(bytes, bytes + size_t(image.width) * size_t(image.height) * 4);
    }
    UnloadImage(image);
    return pixels;
}

TEST_F(StoneUpload, APageBecomesAMipmappedTrilinearTexture) {
    const application::StoneImage page = Gradient(64, 64);
    const Texture texture = UploadStoneImage(page);
    ASSERT_NE(texture.id, 0u);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 64);
    // 64, 32, 16, 8, 4, 2 and 1: seven levels, the last being number 6.
    EXPECT_EQ(texture.mipmaps, 7);
    EXPECT_EQ(ReadBack(texture), page.pixels);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    GLint lastWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &lastWidth);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(lastWidth, 1);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    UnloadTexture(texture);
}

TEST_F(StoneUpload, UnusableImagesGiveNoTexture) {
    application::StoneImage shortBuffer = Gradient(8, 8);
    shortBuffer.pixels.pop_back();
    // An empty image, one with 255 of its 256 bytes, and one whose buffer is complete but whose
    // width of 4097 is too large.
    for (const application::StoneImage& image :
         {application::StoneImage{}, shortBuffer, application::StoneImage{4097, 1, std::vector<uint8_t>(4097 * 4)}}) {
        EXPECT_EQ(UploadStoneImage(image).id, 0u) << image.width << " x " << image.height;
    }
}

TEST_F(StoneUpload, TheDrawingCachesPlaceholderIsOnTheGpu) {
    zm_test::TempDir home;
    setenv("LOCALAPPDATA", home.path().c_str(), 1);
    {
        // The inner block destroys the cache while the window is open and the folder still exists.
        infra::render_internal::StoneTextureCache cache(infra::render_internal::StoneCacheMode::Prepared);
        // No page was submitted under this key, so the lookup can only give the placeholder.
        const infra::render_internal::StoneTextures found = cache.Find(42);
        ASSERT_NE(found.color.id, 0u);
        EXPECT_EQ(found.normal.id, 0u);
        EXPECT_EQ(ReadBack(found.color), (std::vector<uint8_t>{22, 30, 58, 255}));
        // One level: bilinear.
        EXPECT_EQ(Parameter(found.color, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(glIsTexture(found.color.id), GL_TRUE);
        cache.Poll();
    }
    unsetenv("LOCALAPPDATA");
}

}  // namespace
