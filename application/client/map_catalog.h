#pragma once

// The catalog of local maps the setup pages list, and the favourite marks.

#include <vector>

#include "application/client/client_context.h"

namespace application::client::internal {

inline constexpr size_t kMaxFavouriteMaps = 128;

// Rebuilds the catalog from the setup's list of local map files; views built
// earlier keep the old catalog.
void RefreshMenuCatalog(ClientContext& ctx);
// Flips the favourite mark of the local map at `index` and saves the settings.
void ToggleFavoriteMap(ClientContext& ctx, int index);
// Prepares the previews of the catalog entries a page shows this frame.
void PrepareMenuCatalogPreviews(ClientContext& ctx, const std::vector<int>& indices);

}  // namespace application::client::internal
