/*
 * Turns the setup's list of map paths into named catalog entries, and keeps favourites as a list
 * of paths. RefreshMenuCatalog pushes one entry per path in list order, so an index into a freshly
 * built catalog is also the index ToggleFavoriteMap expects.
 */
#include "application/client/map_catalog.h"

#include <algorithm>
#include <filesystem>

#include "application/client/client_settings_mapper.h"
#include "application/i18n.h"
#include "application/map_repository_port.h"

namespace application::client::internal {
namespace {

constexpr const char* kShippedTraverseStem = "la-traverse";
constexpr const char* kShippedTraverseName = "Varuzod";

// Going through u8string makes the path read the bytes as UTF-8 on every platform, where a plain
// char string would use the native narrow encoding.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string StemOf(const std::string& path) {
    const std::u8string stem = PathOf(path).stem().u8string();
    return std::string(stem.begin(), stem.end());
}

}  // namespace

void RefreshMenuCatalog(ClientContext& ctx) {
    auto catalog = std::make_shared<MapCatalog>();
    SessionSetupView& setup = ctx.setup;
    if (setup.localMaps) {
        catalog->reserve(setup.localMaps->size());
        for (const std::string& path : *setup.localMaps) {
            MapCatalogEntry entry;
            entry.name = StemOf(path);
            entry.path = path;
            // Without a repository to ask, a map counts as shipped.
            entry.shipped = ctx.mapRepository == nullptr || !ctx.mapRepository->IsPersonal(PathOf(path));
            // A personal map with the same file name keeps its stem as its name.
            if (entry.shipped && entry.name == kShippedTraverseStem) entry.name = kShippedTraverseName;
            if (path == setup.config.mapPath) entry.preview = setup.selectedMap;
            catalog->push_back(std::move(entry));
        }
    }
    // Swapped in only once filled, so holders of the old pointer see no half-built list.
    setup.catalog = std::move(catalog);
}

void ToggleFavoriteMap(ClientContext& ctx, int index) {
    const auto& maps = ctx.setup.localMaps;
    if (index < 0 || !maps || static_cast<size_t>(index) >= maps->size()) return;
    const std::string& path = (*maps)[static_cast<size_t>(index)];
    std::vector<std::string>& favourites = ctx.menu.favoriteMaps;
    const auto found = std::find(favourites.begin(), favourites.end(), path);
    if (found != favourites.end()) {
        favourites.erase(found);
    } else if (favourites.size() < kMaxFavouriteMaps) {
        // At the limit a new mark is dropped without a message, while removing one still works.
        favourites.push_back(path);
    }
    if (ctx.settings != nullptr && !SaveClientSettings(ctx)) {
        ctx.setup.statusText = i18n::Translate("Impossible d’enregistrer les favoris.");
    }
}

// The previews are drawn from the selected map only until the preview
// preparation is built.
void PrepareMenuCatalogPreviews(ClientContext&, const std::vector<int>&) {}

}  // namespace application::client::internal
