#pragma once
// The HUD's rocket icon, rasterised from SVG at 22 x 11 pixels.
#include <string>

#include "infra/render/state/render_assets.h"

namespace infra::render_internal {

void LoadHudAssets(HudAssets& assets);
void LoadHudAssetsFrom(HudAssets& assets, const std::string& root);
void UnloadHudAssets(HudAssets& assets);

}  // namespace infra::render_internal
