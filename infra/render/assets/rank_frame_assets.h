#pragma once
// The ten rank-tier frames, square images shrunk to 512 pixels at most.
#include <string>

#include "infra/render/state/render_assets.h"

namespace infra::render_internal {

// File of a tier, 0 to 9, relative to the program's folder.
const char* RankFramePath(int tier);

// Loads every tier once; a missing, non-square or unloadable frame logs a
// "RANKS: " warning and stays empty while the others load.
void LoadRankFrameAssets(RankFrameAssets& frames);
void LoadRankFrameAssetsFrom(RankFrameAssets& frames, const std::string& root);
void UnloadRankFrameAssets(RankFrameAssets& frames);

}  // namespace infra::render_internal
