#pragma once
// The menus' 32 monochrome icons: the catalogue from icon number to SVG file,
// the rasteriser that turns a file into a white square whose alpha carries
// the shape, and the textures the menus tint at draw time. Icon 18 (play
// again) is icon 0's picture and shares its texture. Main thread only for the
// textures; the rasteriser runs anywhere.
#include <cstddef>
#include <cstdint>

#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kMenuIconRasterSize = 128;
inline constexpr int kMenuIconMinSize = 8;
inline constexpr int kMenuIconMaxSize = 512;
inline constexpr size_t kMenuIconMaxFileBytes = 262144;
inline constexpr double kMenuIconMaxExtent = 1000000.0;

// The file of an icon under "assets/ui/menu/icons/"; null above 31.
const char* MenuIconPath(uint32_t icon);
// The icon whose texture an icon shows: 0 for icon 18, else the icon itself.
uint32_t MenuIconSourceIndex(uint32_t icon);

// Where a drawing of width x height lands in a size x size square: scaled
// uniformly to fit, centred.
struct MenuIconPlacement {
    double scale = 0.0;
    double x = 0.0;
    double y = 0.0;
};
MenuIconPlacement PlaceMenuIcon(double width, double height, int size);

// A size x size RGBA image, white with the drawing's alpha, or an empty image
// (no data) for a size outside 8..512, a file that is missing, empty or over
// 256 KiB, a document that does not parse, a drawing without a finite size
// in (0, 1000000], or one that leaves every pixel transparent.
Image RasterizeMenuIcon(const char* path, int size);

// Rasterises every icon at 128 pixels under root (the working folder when
// empty); once until unloaded. An icon that cannot be made is logged and
// left empty.
void LoadMenuIconAssets(MenuIconAssets& icons);
void LoadMenuIconAssetsFrom(MenuIconAssets& icons, const char* root);
// Frees each texture once, through the icon that owns it, and clears the record.
void UnloadMenuIconAssets(MenuIconAssets& icons);

}  // namespace infra::render_internal
