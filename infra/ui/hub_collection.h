#pragma once

// The collection atlas of the shop cards and the equipment screens: the
// named regions of "assets/ui/hub_collection/collection.png" and its texture,
// loaded by whichever screen needs it first and never retried.

#include <array>
#include <string_view>

#include "raylib_core/raylib.h"

namespace infra::ui {

struct HubItemRegion {
    std::string_view id;  // the art id of the piece
    Rectangle source{};
};

extern const std::array<HubItemRegion, 34> HubItemRegions;

// The region named id, or null.
const HubItemRegion* FindHubItemRegion(std::string_view id);

extern Texture2D hubCollectionSheet;
extern bool attemptedHubCollectionSheet;

// Loads the atlas on the first call when its file exists (bilinear); true
// while the texture is there.
bool EnsureHubCollectionSheet();

}  // namespace infra::ui
