/*
 * Rasterises the HUD's rocket icon once into a texture and frees it again.
 */
#include "infra/render/assets/hud_assets.h"

#include "infra/render/assets/svg_loader.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

constexpr int kRocketWidth = 22;
constexpr int kRocketHeight = 11;

}  // namespace

void LoadHudAssets(HudAssets& assets) { LoadHudAssetsFrom(assets, "."); }

void LoadHudAssetsFrom(HudAssets& assets, const std::string& root) {
    if (assets.loaded) return;
    // Set before the load, so a missing icon is not tried again until UnloadHudAssets resets the
    // record.
    assets.loaded = true;
    const std::string path = DataFile(root + "/assets/ui/hud/rocket.svg");
    assets.rocket = LoadSvgAsTexture(path.c_str(), kRocketWidth, kRocketHeight);
    if (assets.rocket.id == 0) return;
    // The icon is drawn at its own size: smoothing would only blur it.
    SetTextureFilter(assets.rocket, TEXTURE_FILTER_POINT);
    // Clamping keeps samples at the border from wrapping round to the opposite edge.
    SetTextureWrap(assets.rocket, TEXTURE_WRAP_CLAMP);
}

void UnloadHudAssets(HudAssets& assets) {
    if (assets.rocket.id != 0) UnloadTexture(assets.rocket);
    assets = HudAssets{};
}

}  // namespace infra::render_internal
