/*
 * Turns the stored bytes of a map image into a small RGBA8 picture and keeps it under the asset's
 * id. A request first tries the entry of that id; if the bytes have changed, the entry is dropped
 * and the asset decoded again. Decoding checks the claimed size, then loads, shrinks and converts,
 * and a failure gives an empty image that is cached like a good one. Older entries make room
 * before the new one goes in, and the byte account follows each insertion and removal.
 */
#include "infra/render/stone/stone_source_cache.h"

#include <algorithm>
#include <cstring>

#include "infra/maps/image_size.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {
namespace {

constexpr std::uint8_t kPngFirstByte = 0x89;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint64_t EntrySize(const std::vector<std::uint8_t>& source, const application::StoneImage& image) {
    return source.size() + image.pixels.size();
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The size the picture claims, read before decoding. A PNG with bytes after
// its end is not a well-formed file, but the loader still decodes it, so its
// header's size is read on its own.
bool ClaimedSize(const std::vector<std::uint8_t>& bytes, std::uint32_t& width, std::uint32_t& height) {
    if (ImageSize(bytes, width, height)) return true;
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then width and height of 4 each.
    if (bytes.size() >= 24 && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0 &&
        std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        width = BigEndian32(bytes.data() + 16);
        height = BigEndian32(bytes.data() + 20);
        return true;
    }
    return false;
}

bool TooLarge(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t width = 0, height = 0;
    if (!ClaimedSize(bytes, width, height)) return false;
    // 4096 x 1024 is exactly 4,194,304 pixels and passes; 4096 x 1025 does not.
    return width > kMaxStoneSourceHeaderSide || height > kMaxStoneSourceHeaderSide ||
           std::uint64_t{width} * height > kMaxStoneSourceHeaderPixels;
}

application::StoneImage Decode(const std::vector<std::uint8_t>& bytes) {
    application::StoneImage result;
    // A few bytes may claim a huge picture: decoding it would allocate for the claim, so it reads as undecodable.
    if (TooLarge(bytes)) return result;
    const char* type = bytes[0] == kPngFirstByte ? ".png" : ".jpg";
    Image image = LoadImageFromMemory(type, bytes.data(), static_cast<int>(bytes.size()));
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) {
        UnloadImage(image);
        return result;
    }
    // A 1024 x 300 picture gets scale 0.5 and becomes 512 x 150. Smaller pictures are not
    // enlarged, and a very thin one keeps at least one pixel per side.
    const float scale = static_cast<float>(kStoneSourceSide) / static_cast<float>(std::max(image.width, image.height));
    if (scale < 1.0f) {
        const int width = std::max(1, static_cast<int>(static_cast<float>(image.width) * scale));
        const int height = std::max(1, static_cast<int>(static_cast<float>(image.height) * scale));
        ImageResize(&image, width, height);
    }
    ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    if (image.data != nullptr && image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        result.width = image.width;
        result.height = image.height;
        const auto* pixels = static_cast<const std::uint8_t*>(image.data);
        result.pixels.assign(pixels, pixels + std::size_t(image.width) * std::size_t(image.height) * 4);
    }
    UnloadImage(image);
    return result;
}

}  // namespace

void StoneSourceCache::Remove(std::map<std::string, Entry>::iterator entry) {
    // The size is recomputed, not stored; it matches what Get added because Get swaps the source
    // only for equal bytes.
    accountedBytes_ -= std::min(accountedBytes_, EntrySize(*entry->second.source, *entry->second.image));
    entries_.erase(entry);
}

std::shared_ptr<const application::StoneImage> StoneSourceCache::Get(const application::MapAsset& asset) {
    if (!asset.data || asset.data->empty() || asset.data->size() > kMaxStoneSourceBytes) return nullptr;
    auto found = entries_.find(asset.id);
    if (found != entries_.end()) {
        Entry& entry = found->second;
        // The pointer test spares the byte comparison. Taking over the new pointer keeps that
        // short cut working for the next request.
        if (entry.source == asset.data || *entry.source == *asset.data) {
            entry.source = asset.data;
            entry.lastUse = ++useClock_;
            return entry.image;
        }
        Remove(found);
    }
    auto image = std::make_shared<const application::StoneImage>(Decode(*asset.data));
    // At most 2 MiB of source and 512 x 512 x 4 = 1 MiB of pixels, so a single entry fits the
    // budget once the others are gone.
    const std::uint64_t size = EntrySize(*asset.data, *image);
    // Least recently used first; on equal use the first name.
    while (!entries_.empty() &&
           (entries_.size() > kMaxStoneSourceEntries - 1 || accountedBytes_ + size > kStoneSourceBudget)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        Remove(oldest);
    }
    entries_[asset.id] = Entry{asset.data, image, ++useClock_};
    accountedBytes_ += size;
    return image;
}

}  // namespace infra::render_internal
