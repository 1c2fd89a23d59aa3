#pragma once
// The menus' pictures: the play-modes illustration
// "assets/ui/play_menu/modes-v2.png" and the tutorial course picture
// "assets/ui/tutorial/course-v1.png". A missing file leaves its texture empty.
#include <string>

#include "infra/render/state/render_assets.h"

namespace infra::render_internal {

void LoadMainMenuAssetsFrom(MainMenuAssets& assets, const std::string& root);
// Only these two pictures; UnloadMainMenuPictures frees everything the menus hold.
void UnloadMainMenuAssets(MainMenuAssets& assets);

}  // namespace infra::render_internal
