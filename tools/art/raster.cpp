/*
 * Turns finished canvases, raw RGB rows and text into files or bytes in memory. Pictures are
 * encoded by stb_image_write, compiled into this source as static functions, and Canvas::Bytes
 * first rounds and clamps the float pixels to 8 bits. Failure comes back as false or an empty
 * vector.
 */
#include "tools/art/raster.h"

#include <filesystem>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace zm_art {

bool WritePng(const std::string& path, const Canvas& canvas) {
    const std::vector<unsigned char> bytes = canvas.Bytes();
    return stbi_write_png(path.c_str(), canvas.width(), canvas.height(), 4, bytes.data(), canvas.width() * 4) != 0;
}

std::vector<unsigned char> PngBytes(const Canvas& canvas) {
    const std::vector<unsigned char> bytes = canvas.Bytes();
    int length = 0;
    unsigned char* png =
        stbi_write_png_to_mem(bytes.data(), canvas.width() * 4, canvas.width(), canvas.height(), 4, &length);
    if (png == nullptr) return {};
    std::vector<unsigned char> out(png, png + length);
    // The encoder allocated this buffer, so it goes back through the library's own free macro once
    // copied.
    STBIW_FREE(png);
    return out;
}

bool WriteRgbPng(const std::string& path, const Canvas& canvas) {
    const std::vector<unsigned char> rgba = canvas.Bytes();
    // Alpha is dropped, not blended: a half-transparent red stays full red, and a pixel with alpha
    // 0 turns black.
    std::vector<unsigned char> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return stbi_write_png(path.c_str(), canvas.width(), canvas.height(), 3, rgb.data(), canvas.width() * 3) != 0;
}

bool WriteRgbJpg(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb, int quality) {
    // The encoder reads width * height * 3 bytes without knowing the vector's size.
    if (rgb.size() != static_cast<size_t>(width) * height * 3) return false;
    return stbi_write_jpg(path.c_str(), width, height, 3, rgb.data(), quality) != 0;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool MakeFolders(const std::string& path) {
    std::error_code error;
    // A folder that already exists is no error.
    std::filesystem::create_directories(path, error);
    return !error;
}

}  // namespace zm_art
