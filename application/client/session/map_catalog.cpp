/*
 * Turns the map files of the repository into the choice the setup pages offer. ReadLocalMaps
 * filters and sorts the files, settles which map is configured and hands it to SelectLocalMap,
 * which loads it; RefreshMenuCatalog then builds the catalog, whose previews
 * PrepareMenuCatalogPreviews loads a few at a time. The list and the catalog share one order, so
 * an index means the same map in both. Both are replaced by new shared objects rather than edited,
 * and the catalog must be rebuilt after the selection because it borrows the selected map as a
 * preview.
 */
#include "application/client/session/map_catalog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "application/client/settings/client_settings_mapper.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "application/map_document.h"
#include "application/map_repository_port.h"

namespace application::client::internal {
namespace {

constexpr const char* kShippedTraverseStem = "la-traverse";
constexpr const char* kShippedTraverseName = "Varuzod";

// Going through u8string makes the path read the bytes as UTF-8; a plain std::string would be
// taken in the platform's narrow encoding, which on Windows may differ.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The generic form uses forward slashes, so the texts compare equal to ones such as kTutorialMap
// on Windows too.
std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

constexpr double kRefreshSeconds = 3.0;
const char* const kTutorialMap = "maps/tutorial.zmmap";

// A build output folder: "windows" or one whose name begins with "local-".
bool BuildOutputFolder(const std::filesystem::path& folder) {
    const std::string name = TextOf(folder.filename());
    return name == "windows" || name.rfind("local-", 0) == 0;
}

// A listed map: personal maps after shipped ones, then by text, byte by byte.
using Candidate = std::pair<bool, std::string>;

std::string StemOf(const std::string& path) {
    const std::u8string stem = PathOf(path).stem().u8string();
    return std::string(stem.begin(), stem.end());
}

constexpr int kPreviewLoadsPerFrame = 2;

}  // namespace

// Needs a repository, which ReadLocalMaps checks for first. If no absolute path can be formed, the
// resolved path is used as it is. Normalising works on the text alone and does not follow symbolic
// links.
std::filesystem::path LocalMapIdentity(const ClientContext& ctx, const std::string& map) {
    std::filesystem::path resolved = ctx.mapRepository->ResolveLoadPath(PathOf(map));
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(resolved, error);
    if (!error) resolved = std::move(absolute);
    return resolved.lexically_normal();
}

// Compares paths only, without looking for the file. Working in /p/build/windows, a configured
// /p/build/local-a/maps/x.zmmap gives maps/x.zmmap. The same folder, another parent or a folder
// not named "maps" gives an empty path.
std::filesystem::path PreviousLocalMap(const std::filesystem::path& configured) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return {};
    const std::filesystem::path work = current.lexically_normal();
    const std::filesystem::path folder = configured.parent_path();
    const std::filesystem::path sibling = folder.parent_path();
    if (!BuildOutputFolder(work) || !BuildOutputFolder(sibling) || work == sibling ||
        TextOf(work.parent_path().filename()) != "build" || sibling.parent_path() != work.parent_path() ||
        TextOf(folder.filename()) != "maps") {
        return {};
    }
    return std::filesystem::path("maps") / configured.filename();
}

void ReadLocalMaps(ClientContext& ctx, bool onlyIfChanged) {
    if (ctx.mapRepository == nullptr) return;
    const MapRepositoryPort& repository = *ctx.mapRepository;
    LocalSessionConfig& config = ctx.setup.config;
    const std::filesystem::path tutorial =
        LocalMapIdentity(ctx, ctx.tutorial.loaded ? ctx.tutorial.mapPath : std::string(kTutorialMap));

    std::vector<Candidate> candidates;
    for (const std::filesystem::path& listed : repository.ListMapFiles("maps")) {
        const std::string name = TextOf(listed.filename());
        if (name.empty() || name.front() == '.' || name == "editor_presets.zmmap") continue;
        std::string text = TextOf(listed);
        // Compared by identity, since the tutorial's path may be written differently from the
        // listed one.
        if (LocalMapIdentity(ctx, text) == tutorial) continue;
        candidates.emplace_back(repository.IsPersonal(listed), std::move(text));
    }

    std::filesystem::path chosen = LocalMapIdentity(ctx, config.mapPath);
    // A map remembered from a sibling build folder moves to this folder's copy.
    const std::filesystem::path previous = PreviousLocalMap(chosen);
    // Only a shipped map with the same file name is accepted; without one the configured path
    // stays as it was.
    if (!previous.empty()) {
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
            return !c.first && PathOf(c.second).lexically_normal() == previous;
        });
        if (found != candidates.end()) {
            config.mapPath = found->second;
            chosen = LocalMapIdentity(ctx, config.mapPath);
        }
    }
    // A local game is never set up on the tutorial map outside the tutorial.
    const bool tutorialMapOutsideTutorial = config.tutorialChapter < 0 && chosen == tutorial;
    // With no candidates there is nothing to move to: the list stays empty and the status text
    // says that no map is installed.
    if (tutorialMapOutsideTutorial && !candidates.empty()) {
        const std::string fallback = LocalSessionConfig{}.mapPath;
        auto pick = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Candidate& c) { return c.second == fallback; });
        // The default map is preferred. Without it the smallest pair wins, and as false sorts
        // before true, that is a shipped map whenever there is one.
        if (pick == candidates.end()) pick = std::min_element(candidates.begin(), candidates.end());
        config.mapPath = pick->second;
        chosen = LocalMapIdentity(ctx, config.mapPath);
    }
    const bool listedChosen = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
        return LocalMapIdentity(ctx, c.second) == chosen;
    });
    // A map picked outside the maps folders, or the tutorial's during the tutorial, stays offered.
    if (!listedChosen && !tutorialMapOutsideTutorial && repository.Exists(chosen)) {
        // Added before the sort, so it takes its regular place among the others. Its text is the
        // full identity path, not a relative one.
        candidates.emplace_back(repository.IsPersonal(chosen), TextOf(chosen));
    }
    std::stable_sort(candidates.begin(), candidates.end());

    auto list = std::make_shared<std::vector<std::string>>();
    std::vector<std::optional<std::string>> revisions;
    list->reserve(candidates.size());
    revisions.reserve(candidates.size());
    for (Candidate& candidate : candidates) {
        // The revision must be read before the next line moves the text away. Revisions follow the
        // order of the list, so a file changed in place under the same name is noticed by the
        // comparison below.
        revisions.push_back(repository.FileRevision(PathOf(candidate.second)));
        list->push_back(std::move(candidate.second));
    }
    if (ctx.clock != nullptr) ctx.localMapRefreshTime = ctx.clock->NowSeconds() + kRefreshSeconds;
    // Returning here also keeps the selected map and the previews already loaded.
    if (onlyIfChanged && ctx.setup.localMaps && *ctx.setup.localMaps == *list && ctx.localMapRevisions == revisions) {
        return;
    }
    ctx.localMapRevisions = std::move(revisions);
    ctx.setup.localMaps = list;

    // Searched by identity because the configured text may be another spelling of a listed path.
    // SelectLocalMap then stores the listed spelling, which RefreshMenuCatalog needs for its plain
    // text comparison.
    const auto selected = std::find_if(list->begin(), list->end(),
                                       [&](const std::string& text) { return LocalMapIdentity(ctx, text) == chosen; });
    if (selected != list->end()) {
        SelectLocalMap(ctx, static_cast<int>(selected - list->begin()));
    } else {
        // The configured path is kept, so a later reading can find the map again if it returns.
        ctx.setup.selectedMap.reset();
        ctx.setup.selectedMapIndex = -1;
        ctx.setup.statusText = i18n::Translate(list->empty() ? "Aucune carte installée."
                                                             : "La carte choisie est introuvable. Choisis une autre carte.");
    }
    RefreshMenuCatalog(ctx);
}

// Reloads the selected map and rebuilds the catalog even when the listing is unchanged.
void RefreshLocalMaps(ClientContext& ctx) { ReadLocalMaps(ctx, false); }

// The index and path are set before loading, so an unreadable map stays the selected entry but
// with no selectedMap. An invalid index changes nothing.
void SelectLocalMap(ClientContext& ctx, int index) {
    const auto& list = ctx.setup.localMaps;
    // Without a repository there is no map to read, so nothing to select.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size() || ctx.mapRepository == nullptr) return;
    const std::string& text = (*list)[static_cast<size_t>(index)];
    ctx.setup.selectedMapIndex = index;
    ctx.setup.config.mapPath = text;
    MapDocument document;
    // A map too large for vector shapes could never be played: unreadable too.
    if (ctx.mapRepository->Load(document, PathOf(text)) && document.map.ConvertToVector()) {
        ctx.setup.selectedMap = std::make_shared<const core::GameMap>(std::move(document.map));
        ctx.setup.statusText.clear();
    } else {
        ctx.setup.selectedMap.reset();
        ctx.setup.statusText = i18n::Translate("Cette carte est illisible. Choisis une autre carte.");
    }
}

// Starts from empty entries: previews and failure marks of the old catalog are dropped, except
// that the selected map's preview is shared from the setup. Failed maps therefore get another try.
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
            // A personal map with the same file stem keeps its own name.
            if (entry.shipped && entry.name == kShippedTraverseStem) entry.name = kShippedTraverseName;
            if (path == setup.config.mapPath) entry.preview = setup.selectedMap;
            catalog->push_back(std::move(entry));
        }
    }
    setup.catalog = std::move(catalog);
}

// Marks are stored by path text rather than index, so they hold when the list is sorted anew.
void ToggleFavoriteMap(ClientContext& ctx, int index) {
    const auto& maps = ctx.setup.localMaps;
    if (index < 0 || !maps || static_cast<size_t>(index) >= maps->size()) return;
    const std::string& path = (*maps)[static_cast<size_t>(index)];
    std::vector<std::string>& favourites = ctx.menu.favoriteMaps;
    const auto found = std::find(favourites.begin(), favourites.end(), path);
    if (found != favourites.end()) {
        // Removing works even when the marks are at their limit; adding then does nothing.
        favourites.erase(found);
    } else if (favourites.size() < kMaxFavouriteMaps) {
        favourites.push_back(path);
    }
    // A failed save leaves the new mark in memory and only reports it.
    if (ctx.settings != nullptr && !SaveClientSettings(ctx)) {
        ctx.setup.statusText = i18n::Translate("Impossible d’enregistrer les favoris.");
    }
}

// Meant to be called repeatedly: each call loads at most two maps, so five missing previews take
// three calls.
void PrepareMenuCatalogPreviews(ClientContext& ctx, const std::vector<int>& visible) {
    SessionSetupView& setup = ctx.setup;
    if (!setup.catalog || ctx.mapRepository == nullptr) return;
    const MapCatalog& published = *setup.catalog;
    const auto wanted = [&](int index) {
        if (index < 0 || static_cast<size_t>(index) >= published.size()) return false;
        const MapCatalogEntry& entry = published[static_cast<size_t>(index)];
        return !entry.preview && !entry.previewFailed;
    };
    // Avoids copying the catalog when nothing is left to load. Previews no longer visible also
    // stay until a call gets past this point.
    if (std::none_of(visible.begin(), visible.end(), wanted)) return;

    // The published catalog is never changed: views drawing from it keep it.
    auto catalog = std::make_shared<MapCatalog>(published);
    int attempts = 0;
    for (const int index : visible) {
        if (attempts >= kPreviewLoadsPerFrame) break;
        if (index < 0 || static_cast<size_t>(index) >= catalog->size()) continue;
        MapCatalogEntry& entry = (*catalog)[static_cast<size_t>(index)];
        // Also skips an index that occurs twice in the visible list, since its first turn has set
        // one of the two.
        if (entry.preview || entry.previewFailed) continue;
        MapDocument document;
        if (ctx.mapRepository->Load(document, PathOf(entry.path))) {
            // The conversion result is ignored, so a map that SelectLocalMap would refuse can
            // still have a preview.
            auto map = std::make_shared<core::GameMap>(std::move(document.map));
            (void)map->ConvertToVector();
            entry.preview = std::move(map);
        } else {
            // Keeps the file from being read again on each call, until RefreshMenuCatalog builds
            // new entries.
            entry.previewFailed = true;
        }
        // Failed loads count as well, because they also cost a file access.
        ++attempts;
    }
    // Only what is shown and the selected map stay loaded.
    for (size_t i = 0; i < catalog->size(); ++i) {
        const int index = static_cast<int>(i);
        if (index == setup.selectedMapIndex) continue;
        // Drops only this catalog's reference; a view holding the earlier catalog keeps its maps
        // alive.
        if (std::find(visible.begin(), visible.end(), index) == visible.end()) (*catalog)[i].preview.reset();
    }
    setup.catalog = std::move(catalog);
}

}  // namespace application::client::internal
