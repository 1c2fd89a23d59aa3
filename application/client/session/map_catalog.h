#pragma once

// The catalog of local maps the setup pages list, and the favourite marks.

#include <filesystem>
#include <string>
#include <vector>

#include "application/client/session/client_context.h"

namespace application::client::internal {

inline constexpr size_t kMaxFavouriteMaps = 128;

// Lists the maps of the "maps" folders (shipped first, then personal, each by
// text), keeps the configured map in the list when it exists elsewhere, and
// re-selects it. With `onlyIfChanged`, a listing whose texts and file
// revisions equal the stored ones changes nothing but the refresh time.
void ReadLocalMaps(ClientContext& ctx, bool onlyIfChanged);
void RefreshLocalMaps(ClientContext& ctx);
// Makes entry `index` the configured map and reads its preview.
void SelectLocalMap(ClientContext& ctx, int index);
// The absolute normal path a map text loads from: two texts name one map
// exactly when these are equal.
std::filesystem::path LocalMapIdentity(const ClientContext& ctx, const std::string& map);
// For a map remembered in the "maps" folder of a sibling build output folder,
// the same file under this folder's "maps"; empty otherwise.
std::filesystem::path PreviousLocalMap(const std::filesystem::path& configured);

// Rebuilds the catalog from the setup's list of local map files; views built
// earlier keep the old catalog.
void RefreshMenuCatalog(ClientContext& ctx);
// Flips the favourite mark of the local map at `index` and saves the settings.
void ToggleFavoriteMap(ClientContext& ctx, int index);
// Prepares the previews of the catalog entries a page shows this frame.
void PrepareMenuCatalogPreviews(ClientContext& ctx, const std::vector<int>& indices);

}  // namespace application::client::internal
