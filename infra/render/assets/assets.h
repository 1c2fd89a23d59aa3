#pragma once
// Loading and freeing of the renderer-wide assets (RenderAssets): the robot
// atlas, rank frames, tutorial and HUD images, the glow and vignette, the UI
// font, the settings icons, the logo and the window icons. Files are read
// from the data folders' "assets/" (infra/files/data_folders.h); a missing
// file leaves its texture empty.
#include <string>

#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

void LoadAssets(RenderAssets& assets);
// The same with the folder that holds "assets/" (the data folders for LoadAssets).
void LoadAssetsFrom(RenderAssets& assets, const std::string& root);
// Frees everything and returns the record to its initial state.
void UnloadAssets(RenderAssets& assets);

// The generated images, in CPU memory; the caller frees them.
Image MakeGlowImage();
Image MakeVignetteImage();

// The UI font's code points: printable ASCII, Latin-1 and twelve punctuation
// and letter extras.
int UiFontCodepointCount();
const int* UiFontCodepoints();

// The UI font from the first candidate file that loads as a distance-field
// atlas, else the drawing library's default font.
void LoadUiFontAsset(RenderAssets& assets, const std::string& root);

}  // namespace infra::render_internal
