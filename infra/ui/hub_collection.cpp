/*
 * Loads two texture sheets on demand, each guarded by a flag that is raised before the attempt, so
 * a failed load costs one try and later calls just report a zero id.
 */
#include "infra/ui/hub_collection.h"

namespace infra::ui {

Texture2D hubCollectionSheet{};
bool attemptedHubCollectionSheet = false;
Texture2D hubHeadSheet{};
bool attemptedHubHeads = false;

bool EnsureHubCollectionSheet() {
    if (!attemptedHubCollectionSheet) {
        attemptedHubCollectionSheet = true;
        constexpr const char* kPath = "assets/ui/hub_collection/collection.png";
        if (FileExists(kPath)) {
            hubCollectionSheet = LoadTexture(kPath);
            if (hubCollectionSheet.id != 0) SetTextureFilter(hubCollectionSheet, TEXTURE_FILTER_BILINEAR);
        }
    }
    return hubCollectionSheet.id != 0;
}

bool EnsureHubHeadSheet() {
    if (!attemptedHubHeads) {
        attemptedHubHeads = true;
        hubHeadSheet = LoadTexture("assets/ui/hub_collection/heads.png");
        if (hubHeadSheet.id != 0) {
            // Mipmaps must exist before the trilinear filter is set, or raylib falls back to
            // bilinear.
            GenTextureMipmaps(&hubHeadSheet);
            SetTextureFilter(hubHeadSheet, TEXTURE_FILTER_TRILINEAR);
        }
    }
    return hubHeadSheet.id != 0;
}

}  // namespace infra::ui
