/*
 * Loads the two hub sheets on first use and draws flight pieces cut from the collection atlas. The
 * textures and their attempted flags are shared by all callers, and UnloadHubSheets resets both
 * together.
 */
#include "infra/render/assets/hub_collection.h"

#include <algorithm>
#include "infra/files/data_folders.h"

namespace infra::ui {

Texture2D hubCollectionSheet{};
bool attemptedHubCollectionSheet = false;
Texture2D hubHeadSheet{};
bool attemptedHubHeads = false;

bool EnsureHubCollectionSheet() {
    if (!attemptedHubCollectionSheet) {
        // Set before loading, so that a missing file costs one attempt and not one per frame.
        attemptedHubCollectionSheet = true;
        const std::string path = DataFile("assets/ui/hub_collection/collection.png");
        if (FileExists(path.c_str())) {
            hubCollectionSheet = LoadTexture(path.c_str());
            if (hubCollectionSheet.id != 0) SetTextureFilter(hubCollectionSheet, TEXTURE_FILTER_BILINEAR);
        }
    }
    return hubCollectionSheet.id != 0;
}

bool DrawFlightArt(std::string_view art, Vector2 centre, float degrees, Vector2 fit, float emerged) {
    if (!EnsureHubCollectionSheet()) return false;
    const HubItemRegion* region = FindHubItemRegion(art);
    if (region == nullptr || region->source.width <= 0.0f || region->source.height <= 0.0f) return false;
    const float scale = std::min(fit.x / region->source.width, fit.y / region->source.height);
    const float length = region->source.width * scale, thickness = region->source.height * scale;
    // The hidden part is cut from the left end. A 228 by 62 region in a 114 by 100 box has scale
    // 0.5 and length 114; with emerged at 20, cut is 37, so 74 texels go and 77 pixels are drawn.
    // Infinity clamps to no cut.
    const float cut = std::clamp(length * 0.5f - emerged, 0.0f, length);
    // Still wholly hidden counts as drawn, so the caller does not take the art for missing.
    if (cut >= length) return true;
    Rectangle source = region->source;
    source.x += cut / scale;
    source.width -= cut / scale;
    // The origin shrinks by the same cut, which keeps the piece turning about its uncut centre.
    DrawTexturePro(hubCollectionSheet, source, Rectangle{centre.x, centre.y, length - cut, thickness},
                   Vector2{length * 0.5f - cut, thickness * 0.5f}, degrees, WHITE);
    return true;
}

bool EnsureHubHeadSheet() {
    if (!attemptedHubHeads) {
        attemptedHubHeads = true;
        hubHeadSheet = LoadTexture(DataFile("assets/ui/hub_collection/heads.png").c_str());
        if (hubHeadSheet.id != 0) {
            GenTextureMipmaps(&hubHeadSheet);
            SetTextureFilter(hubHeadSheet, TEXTURE_FILTER_TRILINEAR);
        }
    }
    return hubHeadSheet.id != 0;
}

void UnloadHubSheets() {
    if (hubCollectionSheet.id != 0) UnloadTexture(hubCollectionSheet);
    if (hubHeadSheet.id != 0) UnloadTexture(hubHeadSheet);
    hubCollectionSheet = Texture2D{};
    hubHeadSheet = Texture2D{};
    attemptedHubCollectionSheet = false;
    attemptedHubHeads = false;
}

}  // namespace infra::ui
