#pragma once

// The collection atlas of the shop cards and the equipment screens: the
// named regions of "assets/ui/hub_collection/collection.png" and its texture,
// and the robots' heads of "assets/ui/hub_collection/heads.png"; each loaded
// by whichever screen needs it first and never retried.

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

// The ten robots' keys in the order of their 96-pixel head cells, five a row
// on a 100-pixel pitch.
inline constexpr std::array<std::string_view, 10> HubHeadKeys = {"cardinal", "mistral", "astre", "nacre", "silex",
                                                                 "aubier",   "calame",  "mire",  "vepre", "tison"};
Rectangle HubHeadCell(int index);

extern Texture2D hubHeadSheet;
extern bool attemptedHubHeads;
// Loads the heads with mipmaps and trilinear filtering on the first call.
bool EnsureHubHeadSheet();

}  // namespace infra::ui
