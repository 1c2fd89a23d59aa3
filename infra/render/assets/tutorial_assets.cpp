/*
 * Loads the tutorial images once, keeps them as mipmapped textures and draws them stretched over a
 * rectangle. A flag in the caller's struct guards the load, and unloading resets that struct so
 * that a later load starts afresh. An image that fails to load leaves its slot empty, and drawing
 * skips it.
 */
#include "infra/render/assets/tutorial_assets.h"

#include <cmath>

#include "infra/render/assets/svg_loader.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

constexpr int kTutorialImageSize = 192;
constexpr const char* kTutorialPaths[2] = {"assets/ui/tutorial/exit-arrow.svg",
                                           "assets/ui/tutorial/completion-emblem.svg"};

}  // namespace

void LoadTutorialAssets(TutorialAssets& assets) { LoadTutorialAssetsFrom(assets, "."); }

void LoadTutorialAssetsFrom(TutorialAssets& assets, const std::string& root) {
    if (assets.loaded) return;
    // Set before any file is tried, so a missing image is not retried on each call.
    assets.loaded = true;
    for (size_t i = 0; i < assets.images.size(); ++i) {
        const std::string path = DataFile(root + "/" + kTutorialPaths[i]);
        Texture2D texture = LoadSvgAsTexture(path.c_str(), kTutorialImageSize, kTutorialImageSize);
        if (texture.id == 0) continue;
        // Trilinear filtering reads the mipmap chain, so the chain is built first; this replaces
        // the bilinear filter set by the SVG loader.
        GenTextureMipmaps(&texture);
        SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
        SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
        assets.images[i] = texture;
    }
}

void UnloadTutorialAssets(TutorialAssets& assets) {
    for (Texture2D& texture : assets.images) {
        if (texture.id != 0) UnloadTexture(texture);
    }
    assets = TutorialAssets{};
}

void DrawTutorialAsset(const TutorialAssets& assets, int image, Rectangle destination) {
    if (image < 0 || image > 1) return;
    // The negated comparisons turn away zero and negative sizes.
    if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.width) ||
        !std::isfinite(destination.height) || !(destination.width > 0.0f) || !(destination.height > 0.0f)) {
        return;
    }
    const Texture2D& texture = assets.images[static_cast<size_t>(image)];
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    const Rectangle source{0.0f, 0.0f, static_cast<float>(texture.width), static_cast<float>(texture.height)};
    DrawTexturePro(texture, source, destination, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
}

}  // namespace infra::render_internal
