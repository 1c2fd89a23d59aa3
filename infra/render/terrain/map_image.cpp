/*
 * Turns the image assets of a map into GPU textures and keeps them in the state's image cache
 * under the asset's name. MapImage is the way in: it finds the asset, compares its bytes with
 * those the cached entry was made from, and on a difference frees the old textures, decodes,
 * outlines and uploads. The picture comes from the asset's own bytes or from a leaf rig atlas that
 * a living-world rule names for them. EvictMissingMapImages and UnloadMapImages later release what
 * MapImage cached. Decoded images stay on the CPU only until their upload.
 */
#include "infra/render/terrain/map_image.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "infra/files/bounded_file_read.h"
#include "infra/maps/image_size.h"
#include "infra/render/living/living_rules.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {


// Tries the index remembered in the cache entry first, so a repeated lookup costs one name
// comparison instead of a scan. The bounds and name checks are needed because the visual may hold
// a different asset list by now. The scan takes the first asset of that name, and `index` is
// written only on success.
const application::MapAsset* FindAsset(const application::MapVisual& visual, const std::string& name,
                                       const MapImageCache* entry, size_t& index) {
    if (entry != nullptr && entry->assetIndex < visual.assets.size() &&
        visual.assets[entry->assetIndex].id == name) {
        index = entry->assetIndex;
        return &visual.assets[index];
    }
    for (size_t i = 0; i < visual.assets.size(); ++i) {
        if (visual.assets[i].id == name) {
            index = i;
            return &visual.assets[i];
        }
    }
    return nullptr;
}

// The change counter rises by one per call that frees something, even when both textures go.
// Resetting both to id 0 makes a second call harmless. The entry's source and asset index are left
// alone.
void UnloadEntryTextures(MapVisualRenderState& state, MapImageCache& entry) {
    if (entry.texture.id != 0 || entry.normalMap.id != 0) ++state.imageChanges;
    if (entry.texture.id != 0) UnloadTexture(entry.texture);
    if (entry.normalMap.id != 0) UnloadTexture(entry.normalMap);
    entry.texture = Texture2D{};
    entry.normalMap = Texture2D{};
}

// When several rules name the same asset, the first in list order wins.
const AssetWindRule* FirstRuleFor(const std::string& name) {
    for (const AssetWindRule& rule : LivingRules().assetWind) {
        if (rule.asset == name) return &rule;
    }
    return nullptr;
}

// The leaf rig's own atlas in place of the asset's picture, when the rule
// was made for exactly these bytes. Empty when the rule does not apply or
// its atlas cannot be used.
Image LeafRigImage(const AssetWindRule* rule, const application::MapAsset& asset) {
    if (rule == nullptr || !rule->hasLeafRig || rule->leafRig.texture.empty() || rule->leafRig.pieces.empty() ||
        rule->leafRig.sourceChecksum != asset.crc) {
        return Image{};
    }
    const LeafRig& rig = rule->leafRig;
    std::vector<uint8_t> bytes;
    Image image{};
    if (infra::ReadFileBounded(infra::DataPath(rig.texture), application::kMaxMapAssetBytes, bytes) == FileReadStatus::Ok) {
        // raylib picks the decoder by the file extension, dot included.
        const std::string extension = std::filesystem::path(rig.texture).extension().string();
        image = LoadImageFromMemory(extension.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    }
    if (image.data != nullptr && image.width == rig.atlasWidth && image.height == rig.atlasHeight) return image;
    // An atlas that decoded at another size is still owned here and must be freed. The empty image
    // returned below sends MapImage on to the asset's own bytes.
    if (image.data != nullptr) UnloadImage(image);
    TraceLog(LOG_WARNING, "SAKURA: leaf rig unavailable; original portable tree retained");
    return Image{};
}

}  // namespace

void OutlineImage(Image& image, float opacity) {
    // NaN fails the comparison and infinity the second test. Returning before the conversion
    // leaves the pixel format as it was, which is the case for every asset without an outline.
    if (!(opacity > 0.0f) || !std::isfinite(opacity)) return;
    // The loops below step four bytes per pixel with alpha last, so the conversion has to come
    // first.
    ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const int width = image.width;
    const int height = image.height;
    if (image.data == nullptr || width < 1 || height < 1 || width > static_cast<int>(application::kMaxMapImageSide) ||
        height > static_cast<int>(application::kMaxMapImageSide)) {
        return;
    }
    const float strength = std::min(opacity, 1.0f);
    auto* pixels = static_cast<uint8_t*>(image.data);
    // Neighbours are read from the alpha before the pass, so a new fringe
    // never grows a fringe of its own.
    std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = pixels[i * 4 + 3];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const uint8_t own = alpha[at];
            if (own == 255) continue;
            uint8_t most = own;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    // The clamped ranges keep the 3 by 3 window inside the picture, so an edge
                    // pixel looks at fewer neighbours and nothing wraps round.
                    most = std::max(most, alpha[static_cast<size_t>(ny) * static_cast<size_t>(width) +
                                                static_cast<size_t>(nx)]);
                }
            }
            if (most <= own) continue;
            const float a = static_cast<float>(own) / 255.0f;
            // With strength 0.5 beside a fully opaque neighbour, alpha 0 gives n = 0.5 and is
            // stored as 128. Alpha 51 (a = 0.2) gives 0.8 * 0.5 * 0.8 + 0.2 = 0.52, stored as 133,
            // and a colour value of 200 becomes 200 * 0.2 / 0.52 = 77. Since n is never below a,
            // no pixel loses coverage.
            const float n = static_cast<float>(most - own) / 255.0f * strength * (1.0f - a) + a;
            // Keeps the division by n below away from zero.
            if (!(n > 0.0f)) continue;
            uint8_t* pixel = pixels + at * 4;
            // The added coverage is black: the pixel keeps its own colour's
            // share of the new alpha.
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<uint8_t>(std::lround(static_cast<float>(pixel[c]) * a / n));
            }
            pixel[3] = static_cast<uint8_t>(std::lround(n * 255.0f));
        }
    }
}

bool MapImageBytesAcceptable(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > application::kMaxMapAssetBytes) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!infra::ImageSize(bytes, width, height)) return false;
    return width >= 1 && height >= 1 && width <= application::kMaxMapImageSide &&
           height <= application::kMaxMapImageSide;
}

Texture2D MapImage(MapVisualRenderState& state, const application::MapVisual& visual, const std::string& name) {
    if (name.empty()) return Texture2D{};
    auto found = state.images.find(name);
    size_t index = kNoAssetIndex;
    const application::MapAsset* asset =
        FindAsset(visual, name, found == state.images.end() ? nullptr : &found->second, index);
    if (asset == nullptr || asset->data == nullptr || asset->data->empty()) return Texture2D{};
    // The entry is created only once the asset is known to have bytes, so unknown names do not
    // fill the cache.
    MapImageCache& entry = found == state.images.end() ? state.images[name] : found->second;
    entry.assetIndex = index;
    // The same pointer means the same bytes. This also returns the empty texture of an earlier
    // failure, without another attempt.
    if (entry.source == asset->data) return entry.texture;
    // Equal bytes under a new pointer keep the texture. Taking over the pointer lets the next call
    // stop at the cheap test above instead of comparing contents again.
    if (entry.source != nullptr && *entry.source == *asset->data) {
        entry.source = asset->data;
        return entry.texture;
    }
    // New content: the old texture goes, and so does the normal map derived
    // from it, which would otherwise outlive its image.
    UnloadEntryTextures(state, entry);
    // Set before the checks that can fail, so each early return below leaves a remembered failure
    // rather than a decode on every call.
    entry.source = asset->data;
    const std::vector<uint8_t>& bytes = *asset->data;
    if (bytes.size() > application::kMaxMapAssetBytes || asset->width == 0 || asset->height == 0 ||
        asset->width > application::kMaxMapImageSide || asset->height > application::kMaxMapImageSide) {
        return Texture2D{};
    }
    const AssetWindRule* rule = FirstRuleFor(name);
    Image image = LeafRigImage(rule, *asset);
    // A leaf rig atlas skips this block: its size was compared with the rule's, and it need not
    // match the asset's recorded size.
    if (image.data == nullptr) {
        // The bytes come from whoever supplied the map: the header must state
        // the recorded size before the decoder sees them, so a lying header
        // cannot make it allocate for a picture larger than the record allows.
        uint32_t headerWidth = 0;
        uint32_t headerHeight = 0;
        if (!infra::ImageSize(bytes, headerWidth, headerHeight) || headerWidth != asset->width ||
            headerHeight != asset->height) {
            return Texture2D{};
        }
        // Counts decodes of asset bytes; loading an atlas does not raise it.
        ++state.imageDecodes;
        image = LoadImageFromMemory(bytes[0] == kPngFirstByte ? ".png" : ".jpg", bytes.data(),
                                    static_cast<int>(bytes.size()));
        if (image.data == nullptr) return Texture2D{};
        // The decoder's result is held to the record as well, not only the header.
        if (static_cast<uint32_t>(image.width) != asset->width ||
            static_cast<uint32_t>(image.height) != asset->height) {
            UnloadImage(image);
            return Texture2D{};
        }
    }
    OutlineImage(image, rule != nullptr ? rule->outlineOpacity : 0.0f);
    entry.texture = LoadTextureFromImage(image);
    UnloadImage(image);
    if (entry.texture.id != 0) {
        // The mipmaps must exist before the trilinear filter is set, since that filter blends
        // between levels.
        GenTextureMipmaps(&entry.texture);
        SetTextureFilter(entry.texture, TEXTURE_FILTER_TRILINEAR);
        SetTextureWrap(entry.texture, TEXTURE_WRAP_REPEAT);
        // The counter's new value marks this upload. With the counter at 5, replacing a texture
        // makes it 6 on unloading and 7 here, so the entry's number differs from its previous one.
        entry.upload = ++state.imageChanges;
    }
    return entry.texture;
}

void EvictMissingMapImages(MapVisualRenderState& state, const application::MapVisual& visual) {
    std::set<std::string> names;
    for (const application::MapAsset& asset : visual.assets) names.insert(asset.id);
    for (auto it = state.images.begin(); it != state.images.end();) {
        if (names.count(it->first) != 0) {
            ++it;
            continue;
        }
        UnloadEntryTextures(state, it->second);
        // erase returns the next entry, so the iterator advances here only when nothing was kept.
        it = state.images.erase(it);
    }
}

void UnloadMapImages(MapVisualRenderState& state) {
    for (auto& [name, entry] : state.images) UnloadEntryTextures(state, entry);
    state.images.clear();
}

}  // namespace infra::render_internal
