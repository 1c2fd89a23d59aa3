#pragma once
// The tutorial's two images, the exit arrow and the completion emblem,
// rasterised from SVG at 192 pixels.
#include <string>

#include "infra/render/state/render_assets.h"

namespace infra::render_internal {

void LoadTutorialAssets(TutorialAssets& assets);
void LoadTutorialAssetsFrom(TutorialAssets& assets, const std::string& root);
void UnloadTutorialAssets(TutorialAssets& assets);

// The whole image stretched over destination; nothing for an unknown image,
// an empty texture or a destination that is not finite and positive.
void DrawTutorialAsset(const TutorialAssets& assets, int image, Rectangle destination);

}  // namespace infra::render_internal
