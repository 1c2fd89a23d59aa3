#pragma once

// The collection atlas of the shop cards and the equipment screens: the
// named regions of "assets/ui/hub_collection/collection.png" and its texture,
// and the robots' heads of "assets/ui/hub_collection/heads.png"; each loaded
// by whichever screen needs it first and never retried.

#include <array>
#include <limits>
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

// The grenade flight looks' art ids.
inline constexpr std::string_view kCometFlightArt = "ammo-flight-comet";
inline constexpr std::string_view kPrismFlightArt = "ammo-flight-prism";

// Draws the atlas piece art centred on centre, turned by degrees and scaled
// to fit a fit.x by fit.y box; emerged is how far its centre has left the
// launcher's muzzle, and the part still behind the muzzle is cut off. False
// when the atlas or the region is missing.
bool DrawFlightArt(std::string_view art, Vector2 centre, float degrees, Vector2 fit,
                   float emerged = std::numeric_limits<float>::infinity());

// The ten robots' keys in the order of their 96-pixel head cells, five a row
// on a 100-pixel pitch.
inline constexpr std::array<std::string_view, 10> HubHeadKeys = {"cardinal", "mistral", "astre", "nacre", "silex",
                                                                 "aubier",   "calame",  "mire",  "vepre", "tison"};
Rectangle HubHeadCell(int index);

extern Texture2D hubHeadSheet;
extern bool attemptedHubHeads;
// Loads the heads with mipmaps and trilinear filtering on the first call.
bool EnsureHubHeadSheet();

// Frees both sheets and forgets that they were tried, so that the next
// renderer start loads them again instead of drawing a dead texture id.
void UnloadHubSheets();

}  // namespace infra::ui
