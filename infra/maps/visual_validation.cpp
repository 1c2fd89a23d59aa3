#include "infra/maps/visual_validation.h"

#include <zlib.h>

#include <cstdint>
#include <set>

#include "infra/maps/image_size.h"

// The element counts and the image assets are checked here; the per-record
// checks of layers, appearances, decor, drawings, templates, background,
// ambience, rims, lights and stone links belong with the visual package
// format and follow these two steps in this order.

namespace infra {
namespace {

constexpr std::size_t kMaxTextBytes = 256;
constexpr std::uint64_t kMaxImageBytesTotal = 12'582'912;
constexpr std::uint64_t kMaxImagePixelsTotal = 20'000'000;

bool Fail(std::string* message, const char* text) {
  if (message != nullptr) *message = text;
  return false;
}

bool CleanText(const std::string& text, std::size_t min_bytes) {
  return text.size() >= min_bytes && text.size() <= kMaxTextBytes &&
         text.find('\0') == std::string::npos;
}

}  // namespace

bool ValidateMapVisual(const application::MapDocument& document, std::string* message) {
  const application::MapVisual& visual = document.visual;
  if (visual.assets.size() > application::kMaxMapAssets || visual.layers.empty() ||
      visual.layers.size() > application::kMaxDecorLayers ||
      visual.decor.size() > application::kMaxMapDecor ||
      visual.drawings.size() > application::kMaxMapDrawings ||
      document.editor.templates.size() > application::kMaxDecorTemplates) {
    return Fail(message, "Limite d'elements visuels depassee.");
  }

  std::set<std::string> asset_ids;
  std::uint64_t bytes_total = 0;
  std::uint64_t pixels_total = 0;
  for (const application::MapAsset& asset : visual.assets) {
    if (!CleanText(asset.id, 1) || !CleanText(asset.name, 0) || !CleanText(asset.category, 0) ||
        !CleanText(asset.attribution, 0) || !asset_ids.insert(asset.id).second) {
      return Fail(message, "Identifiant de ressource invalide.");
    }
    if (!asset.data || asset.data->empty()) {
      if (asset.width != 0 || asset.height != 0 || asset.crc != 0) {
        return Fail(message, "Ressource manquante incoherente.");
      }
      continue;
    }
    const std::vector<std::uint8_t>& bytes = *asset.data;
    bytes_total += bytes.size();
    pixels_total += static_cast<std::uint64_t>(asset.width) * asset.height;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const bool image_ok =
        bytes.size() <= application::kMaxMapAssetBytes && bytes_total <= kMaxImageBytesTotal &&
        pixels_total <= kMaxImagePixelsTotal && ImageSize(bytes, width, height) && width >= 1 &&
        width <= application::kMaxMapImageSide && height >= 1 &&
        height <= application::kMaxMapImageSide && width == asset.width && height == asset.height &&
        crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) == asset.crc;
    if (!image_ok) {
      return Fail(message, "Image invalide ou budget d'images depasse (12 Mio / 20 M pixels).");
    }
  }
  return true;
}

}  // namespace infra
