#pragma once
// The menus' artwork, faces and icons, loaded with the render assets: the
// menu icons, the home emblem and the hub wallpaper with the menu brazier
// that burns on it, the word mark, the play-modes and course pictures, the
// map artwork, the achievement atlas and the two menu faces at 64 pixels with
// their 192-pixel display copies. Missing files leave their textures empty.
// Main thread only, with a window.
#include <string>

#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::ui {
// The toolkit's home emblem "assets/ui/main_menu/home-cardinal.png".
extern Texture2D homeCardinal;
}  // namespace infra::ui

namespace infra::render_internal {

inline constexpr int kMenuFaceSize = 64;
inline constexpr int kMenuDisplayFaceSize = 192;
inline constexpr int kAchievementAtlasWidth = 1088;
inline constexpr int kAchievementAtlasHeight = 1360;

// Files are read under root (the data folders for LoadMainMenuAssets).
// The hub art and the shop's poster sheet belong to the toolkit, a layer above
// the render assets, so these two leave them alone: a caller that draws the
// hub loads the art itself with ui::LoadHubArt beside them and frees it and
// the sheet with ui::UnloadHubArt and ui::shop::posters::UnloadSheet, as the
// renderer's start and shutdown do.
void LoadMainMenuAssets(MainMenuAssets& assets);
void LoadMainMenuAssetsFrom(MainMenuAssets& assets, const std::string& root);
// Frees everything the record and its companions hold and returns them to
// their initial state.
void UnloadMainMenuAssets(MainMenuAssets& assets);

// Draws the menu brazier with its local origin at origin (screen pixels),
// scale pixels a local unit, over the visible screen rectangle view.
void DrawMenuBrazier(Vector2 origin, Vector2 scale, Rectangle view, float time);
// The menu brazier's fire resources are ready (only once the home artwork loaded).
bool HomeBrazierReady();

// The 236 code points of the menu faces: 32 to 255, then twelve punctuation
// marks and letters.
int MenuFaceCodepointCount();
const int* MenuFaceCodepoints();

// The larger of render / screen over both axes; 1 without a screen.
float MenuFramebufferScaleOf(int screenWidth, int screenHeight, int renderWidth, int renderHeight);

}  // namespace infra::render_internal
