#include "infra/render/assets/main_menu_assets.h"

namespace infra::render_internal {

namespace {

Texture2D LoadMenuPicture(const std::string& path) {
    if (!FileExists(path.c_str())) return Texture2D{};
    Texture2D texture = LoadTexture(path.c_str());
    if (texture.id == 0) return Texture2D{};
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    return texture;
}

}  // namespace

void LoadMainMenuAssetsFrom(MainMenuAssets& assets, const std::string& root) {
    if (assets.playModes.id == 0) assets.playModes = LoadMenuPicture(root + "/assets/ui/play_menu/modes-v2.png");
    if (assets.tutorialCourse.id == 0) {
        assets.tutorialCourse = LoadMenuPicture(root + "/assets/ui/tutorial/course-v1.png");
    }
}

void UnloadMainMenuAssets(MainMenuAssets& assets) {
    for (Texture2D* texture : {&assets.playModes, &assets.tutorialCourse}) {
        if (texture->id != 0) UnloadTexture(*texture);
        *texture = Texture2D{};
    }
}

}  // namespace infra::render_internal
