#include "infra/render/terrain/map_image.h"

#include <algorithm>

#include "infra/maps/image_size.h"

namespace infra::render_internal {
namespace {

constexpr int kTrilinear = 2;
constexpr int kRepeat = 0;
constexpr uint8_t kPngFirstByte = 0x89;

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

void UnloadEntryTextures(MapImageCache& entry) {
    if (entry.texture.id != 0) UnloadTexture(entry.texture);
    if (entry.normalMap.id != 0) UnloadTexture(entry.normalMap);
    entry.texture = Texture2D{};
    entry.normalMap = Texture2D{};
}

}  // namespace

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
    MapImageCache& entry = found == state.images.end() ? state.images[name] : found->second;
    entry.assetIndex = index;
    if (entry.source == asset->data) return entry.texture;
    if (entry.source != nullptr && *entry.source == *asset->data) {
        entry.source = asset->data;
        return entry.texture;
    }
    // New content: the old texture goes, and so does the normal map derived
    // from it, which would otherwise outlive its image.
    UnloadEntryTextures(entry);
    entry.source = asset->data;
    const std::vector<uint8_t>& bytes = *asset->data;
    if (bytes.size() > application::kMaxMapAssetBytes || asset->width == 0 || asset->height == 0 ||
        asset->width > application::kMaxMapImageSide || asset->height > application::kMaxMapImageSide ||
        !MapImageBytesAcceptable(bytes)) {
        return Texture2D{};
    }
    Image image = LoadImageFromMemory(bytes[0] == kPngFirstByte ? ".png" : ".jpg", bytes.data(),
                                      static_cast<int>(bytes.size()));
    if (image.data == nullptr) return Texture2D{};
    if (static_cast<uint32_t>(image.width) != asset->width || static_cast<uint32_t>(image.height) != asset->height) {
        UnloadImage(image);
        return Texture2D{};
    }
    entry.texture = LoadTextureFromImage(image);
    UnloadImage(image);
    if (entry.texture.id != 0) {
        GenTextureMipmaps(&entry.texture);
        SetTextureFilter(entry.texture, kTrilinear);
        SetTextureWrap(entry.texture, kRepeat);
    }
    return entry.texture;
}

void UnloadMapImages(MapVisualRenderState& state) {
    for (auto& [name, entry] : state.images) UnloadEntryTextures(entry);
    state.images.clear();
}

}  // namespace infra::render_internal
