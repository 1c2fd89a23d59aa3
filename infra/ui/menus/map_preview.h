#pragma once
// Maps as pictures in the menus: the vector picture of a map's playable area,
// the cached large preview of the chosen map and the small catalogue
// thumbnails (both render textures, redrawn only when the map object or its
// revision changes), the hand-made map artwork looked up by display name, and
// the tutorial chapter pictures loaded on first use. Main thread only; the
// Prepare calls run outside any other texture mode.
#include <memory>
#include <string>

#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
}
namespace application::client {
struct MapCatalogEntry;
}

namespace infra::ui {

// The map's playable area fitted into the rectangle with a 12-pixel margin,
// each shape in the colour of its tile type; with `panel` a translucent
// rounded panel first. Nothing more for a null map.
void DrawMenuMapPreview(Rectangle rect, const core::GameMap* map, bool panel);

namespace detail {
// Where a map point lands in the preview: origin + k × point.
struct MenuMapTransform {
    float k = 0.0f;
    Vector2 origin{};
};
MenuMapTransform ResolveMenuMapTransform(Rectangle rect, const core::GameMap& map);
// The colour of a shape of this tile type; alpha 0 for the types not drawn.
Color MenuMapShapeColor(uint8_t type);
}  // namespace detail

}  // namespace infra::ui

namespace infra::render_internal {

inline constexpr int kMaxCatalogThumbnails = 12;

void PrepareMenuMapPreview(const std::shared_ptr<const core::GameMap>& map);
// True once the preview texture exists.
bool MenuMapPreviewReady();
// Stretched over the rectangle; nothing before the texture exists.
void DrawCachedMenuMapPreview(Rectangle dest);

void PrepareCatalogThumbnail(const std::shared_ptr<const core::GameMap>& map);
// Stretched over the rectangle; nothing when that map object has no thumbnail.
void DrawCatalogThumbnail(const std::shared_ptr<const core::GameMap>& map, Rectangle dest);

// The artwork whose key equals the name byte for byte.
bool HasMapArtwork(const std::string& name);
// Covers the rectangle with a centred crop; false when there is no artwork or
// the rectangle is empty.
bool DrawMapArtwork(const std::string& name, Rectangle dest);
// The chosen map's picture: the artwork of a shipped map when it has one,
// else the cached preview; the entry may be null.
void DrawChosenMapPicture(const application::client::MapCatalogEntry* entry, Rectangle dest);
// The cover-fit source rectangle of a texture of that size for the destination.
Rectangle CoverSource(float textureWidth, float textureHeight, Rectangle dest);

// Loads "assets/ui/tutorial/chapter-<chapter + 1>-v1.png" under root (the
// data folders when empty) on its first call for that chapter; later calls,
// also after a failure, do nothing. Chapters outside 0..4 are ignored.
void PrepareTutorialChapterArtwork(MainMenuAssets& assets, int chapter);
void PrepareTutorialChapterArtworkFrom(MainMenuAssets& assets, int chapter, const std::string& root);

}  // namespace infra::render_internal
