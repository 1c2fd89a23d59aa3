/*
 * Rasterises the menu icons from their SVG files into textures and frees them again. An icon
 * either owns its texture or copies the handle of an earlier icon named by MenuIconSourceIndex,
 * and unloading follows the same mapping so that a shared texture is released once.
 */
#include <string>

#include "infra/render/assets/menu_icons.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {

void LoadMenuIconAssets(MenuIconAssets& icons) { LoadMenuIconAssetsFrom(icons, ""); }

void LoadMenuIconAssetsFrom(MenuIconAssets& icons, const char* root) {
    if (icons.loaded) return;
    icons.loaded = true;
    const std::string prefix = root != nullptr && root[0] != '\0' ? std::string(root) + "/" : std::string();
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMenuIconTextureCount); ++i) {
        const uint32_t source = MenuIconSourceIndex(i);
        // The source has a lower number, so its slot is already settled: icon 18 copies slot 0,
        // even when that one stayed empty.
        if (source < i) {
            icons.textures[i] = icons.textures[source];
            continue;
        }
        const std::string path = DataFile(prefix + MenuIconPath(i));
        Image image = RasterizeMenuIcon(path.c_str(), kMenuIconRasterSize);
        if (image.data == nullptr) {
            TraceLog(LOG_WARNING, "MENU: SVG icon unavailable: %s", path.c_str());
            continue;
        }
        Texture2D texture = LoadTextureFromImage(image);
        // The pixels are freed before the upload is checked, so both outcomes release them.
        UnloadImage(image);
        if (texture.id == 0) {
            TraceLog(LOG_WARNING, "MENU: SVG icon upload failed: %s", path.c_str());
            continue;
        }
        GenTextureMipmaps(&texture);
        SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
        SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
        icons.textures[i] = texture;
    }
}

void UnloadMenuIconAssets(MenuIconAssets& icons) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMenuIconTextureCount); ++i) {
        // Copied handles are skipped; unloading them too would delete one texture twice.
        if (icons.textures[i].id != 0 && MenuIconSourceIndex(i) == i) UnloadTexture(icons.textures[i]);
    }
    icons = MenuIconAssets{};
}

}  // namespace infra::render_internal
