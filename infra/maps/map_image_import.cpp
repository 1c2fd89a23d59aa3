/*
 * Reads an image file under a size cap, checks its dimensions from the headers, and builds an
 * asset whose id comes from its bytes. The result is assembled in a local and moved to the caller
 * last, so each early return leaves `asset` alone.
 */
#include "infra/maps/map_image_import.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "infra/files/bounded_file_read.h"
#include "infra/maps/image_size.h"

namespace infra {
namespace {

// The content id: CRC-32 as eight hex digits, "-", the size in hex.
std::string ImageAssetId(uint32_t crc, size_t size) {
    // The longest text is 8 + 1 + 16 characters plus the NUL, 26 in all. CRC 0x1a2b with 4096
    // bytes gives "00001a2b-1000"; the same bytes under another file name get the same id.
    char text[32];
    std::snprintf(text, sizeof text, "%08x-%zx", crc, size);
    return text;
}

}  // namespace

bool ImportMapImage(const std::filesystem::path& path, application::MapAsset& asset,
                    std::string& error) {
    std::vector<uint8_t> bytes;
    switch (ReadFileBounded(path, application::kMaxMapAssetBytes, bytes)) {
        case FileReadStatus::Ok:
            break;
        case FileReadStatus::Missing:
            error = "Image introuvable.";
            return false;
        case FileReadStatus::Empty:
        case FileReadStatus::TooLarge:
            error = "Image limitee a 2 Mio.";
            return false;
        case FileReadStatus::ReadError:
            error = "Lecture de l'image impossible.";
            return false;
    }
    application::MapAsset imported;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!ImageSize(bytes, width, height) || width < 1 || width > application::kMaxMapImageSide ||
        height < 1 || height > application::kMaxMapImageSide) {
        error = "PNG/JPG invalide, ou dimensions superieures a 2048.";
        return false;
    }
    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
    // The id needs the byte count, so it is made before `bytes` is moved into the shared data
    // below.
    imported.id = ImageAssetId(crc, bytes.size());
    // u8string gives UTF-8 on every platform, copied unit by unit into a plain string.
    const std::u8string name = path.filename().u8string();
    imported.name.assign(name.begin(), name.end());
    imported.width = width;
    imported.height = height;
    imported.crc = crc;
    imported.data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    asset = std::move(imported);
    return true;
}

}  // namespace infra
