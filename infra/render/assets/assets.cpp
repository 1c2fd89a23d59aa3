/*
 * Fills a RenderAssets record with what the renderer draws with and frees it again. LoadAssetsFrom
 * calls the loader of each sub-record, builds the glow and the vignette in memory and uploads
 * them, then loads the UI font, the settings icons, the logo and the window icons. The uploads
 * need an open window with its graphics context, and UnloadAssets has to run before that context
 * goes. A failed load leaves a zero texture id or a cleared flag in the record, and UnloadAssets
 * goes by those same marks for the textures and the font it frees itself.
 */
#include "infra/render/assets/assets.h"

#include <array>
#include <cmath>
#include <vector>

#include "infra/render/assets/hud_assets.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/assets/rank_frame_assets.h"
#include "infra/render/assets/svg_loader.h"
#include "infra/render/assets/tutorial_assets.h"
#include "infra/render/assets/vedav_sprites.h"
#include "infra/files/data_folders.h"
#include "infra/render/film/menu_film.h"

namespace infra::render_internal {
namespace {

constexpr int kGlowSize = 96;
constexpr int kVignetteSize = 512;
constexpr int kUiFontBaseSize = 64;
constexpr int kUiFontPadding = 4;

constexpr std::array<const char*, 4> kUiFontCandidates{
    "assets/font/Roboto/static/Roboto-Medium.ttf", "assets/font/Roboto/static/Roboto-Regular.ttf",
    "assets/Roboto-Regular.ttf", "assets/Inter-Regular.ttf"};

// A path below the data root and the side in pixels of the square texture its drawing is
// rasterised to.
struct IconFile {
    const char* path;
    int size;
};

// A row's position is its index in RenderAssets::settingsIcons, so moving a row changes which icon
// a reader of that array gets. Keep one row per icon: a row left out would leave a null path,
// which LoadAssetsFrom would append to a string.
constexpr std::array<IconFile, kSettingsIconCount> kSettingsIcons{{
    {"assets/icon/controls.svg", 32},
    {"assets/icon/display.svg", 32},
    {"assets/icon/keyboard.svg", 32},
    {"assets/icon/audio.svg", 32},
    {"assets/icon/gameplay.svg", 32},
    {"assets/icon/chevron-left.svg", 16},
    {"assets/icon/chevron-right.svg", 16},
}};

// Yields 95 + 96 + 12 = 203 code points. The ranges skip 127 to 159, which are control codes
// without glyphs.
std::vector<int> BuildUiFontCodepoints() {
    std::vector<int> points;
    for (int c = 32; c <= 126; ++c) points.push_back(c);
    for (int c = 160; c <= 255; ++c) points.push_back(c);
    for (int c : {338, 339, 376, 8211, 8212, 8216, 8217, 8220, 8221, 8226, 8230, 8364}) points.push_back(c);
    return points;
}

// Built once and kept for the life of the program, so the pointer from UiFontCodepoints stays
// valid and agrees with UiFontCodepointCount.
const std::vector<int>& Codepoints() {
    static const std::vector<int> points = BuildUiFontCodepoints();
    return points;
}

// One candidate file as a distance-field font; false frees what it made.
bool LoadSdfFont(const std::string& path, Font& font) {
    int size = 0;
    unsigned char* data = LoadFileData(path.c_str(), &size);
    if (data == nullptr || size <= 0) {
        UnloadFileData(data);
        return false;
    }
    const int count = UiFontCodepointCount();
    // The cast only satisfies raylib's non-const parameter; a list handed in is read, not written.
    // The same count must go to the atlas, to the font and to every UnloadFontData call.
    GlyphInfo* glyphs = LoadFontData(data, size, kUiFontBaseSize, const_cast<int*>(UiFontCodepoints()), count, FONT_SDF);
    // The glyphs now hold their own rasterised pixels, so the file's bytes are no longer needed.
    UnloadFileData(data);
    if (glyphs == nullptr) return false;
    Rectangle* recs = nullptr;
    // Packs the glyph images into one picture and allocates recs, one rectangle per glyph in the
    // same order. Until the font takes them over, each failure below has to free recs and glyphs
    // itself.
    Image atlas = GenImageFontAtlas(glyphs, &recs, count, kUiFontBaseSize, kUiFontPadding, 0);
    if (atlas.data == nullptr || recs == nullptr) {
        UnloadImage(atlas);
        RL_FREE(recs);
        UnloadFontData(glyphs, count);
        return false;
    }
    Texture2D texture = LoadTextureFromImage(atlas);
    UnloadImage(atlas);
    if (texture.id == 0) {
        RL_FREE(recs);
        UnloadFontData(glyphs, count);
        return false;
    }
    // From here the font owns the texture, the rectangles and the glyphs, and one UnloadFont
    // releases all three.
    font = Font{};
    font.baseSize = kUiFontBaseSize;
    font.glyphCount = count;
    font.glyphPadding = kUiFontPadding;
    font.texture = texture;
    font.recs = recs;
    font.glyphs = glyphs;
    return true;
}

void LoadLogo(RenderAssets& assets, const std::string& root) {
    std::string path = DataFile(root + "/assets/icon/zelmoran_logo_transparent.png");
    // The transparent logo is preferred; the other one is used only when that file is absent, not
    // when it fails to load.
    if (!FileExists(path.c_str())) path = DataFile(root + "/assets/icon/zelmoran_logo.png");
    if (!FileExists(path.c_str())) return;
    assets.logo = LoadTexture(path.c_str());
    if (assets.logo.id == 0) return;
    // The mipmaps must exist before the filter is set, because trilinear filtering blends between
    // their levels.
    GenTextureMipmaps(&assets.logo);
    SetTextureFilter(assets.logo, TEXTURE_FILTER_TRILINEAR);
}

void LoadWindowIcons(const std::string& root) {
    std::vector<Image> icons;
    for (const char* name : {"/assets/icon/zelmoran_icon_32.png", "/assets/icon/zelmoran_icon_256.png"}) {
        const std::string path = DataFile(root + name);
        if (!FileExists(path.c_str())) continue;
        Image image = LoadImage(path.c_str());
        if (image.data == nullptr) continue;
        // Window icons must be 32-bit RGBA, whatever format the file was stored in.
        ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        icons.push_back(image);
    }
    if (icons.empty()) return;
    // The pixels are copied during this call, so the images can be freed right after it.
    SetWindowIcons(icons.data(), static_cast<int>(icons.size()));
    for (Image& image : icons) UnloadImage(image);
}

}  // namespace

int UiFontCodepointCount() { return static_cast<int>(Codepoints().size()); }
const int* UiFontCodepoints() { return Codepoints().data(); }

// A white disc whose opacity falls with the square of the distance left to the rim. With half =
// 48, pixel (47, 47) gets t of about 0.985 and alpha 247, pixel (71, 47) gets t of about 0.51 and
// alpha 66, and the corners get 0.
Image MakeGlowImage() {
    Image image = GenImageColor(kGlowSize, kGlowSize, Color{0, 0, 0, 0});
    auto* px = static_cast<Color*>(image.data);
    const float half = kGlowSize / 2.0f;
    for (int y = 0; y < kGlowSize; ++y) {
        for (int x = 0; x < kGlowSize; ++x) {
            // Measuring from pixel centres keeps the disc symmetric, since the middle of an
            // even-sized image lies between two pixels.
            const float dx = static_cast<float>(x) + 0.5f - half;
            const float dy = static_cast<float>(y) + 0.5f - half;
            const float t = 1.0f - std::sqrt(dx * dx + dy * dy) / half;
            // Outside the disc t is negative, and squaring it would make the corners light up
            // again, so the sign is tested first.
            const unsigned char alpha = t < 0.0f ? 0 : static_cast<unsigned char>(t * t * 255.0f);
            px[y * kGlowSize + x] = {255, 255, 255, alpha};
        }
    }
    return image;
}

Image MakeVignetteImage() {
    Image image = GenImageColor(kVignetteSize, kVignetteSize, Color{0, 0, 0, 0});
    auto* px = static_cast<Color*>(image.data);
    for (int y = 0; y < kVignetteSize; ++y) {
        for (int x = 0; x < kVignetteSize; ++x) {
            // Scales the image to -1 to 1 on both axes, so the distance from the centre is about 1
            // at the middle of an edge and about 1.41 in a corner.
            const float u = ((static_cast<float>(x) + 0.5f) / kVignetteSize - 0.5f) * 2.0f;
            const float v = ((static_cast<float>(y) + 0.5f) / kVignetteSize - 0.5f) * 2.0f;
            // Runs from 0 where the darkening begins to 1 where it is full; pixels nearer the
            // centre come out negative and stay clear.
            const float t = (std::sqrt(u * u + v * v) - kVignetteRampStart) / kVignetteRampWidth;
            unsigned char alpha = 0;
            if (t > 1.0f) {
                alpha = 120;
            } else if (t >= 0.0f) {
                // The squared ramp starts gently and meets the flat 120 at t = 1 without a visible
                // step; halfway, at t = 0.5, alpha is 30.
                alpha = static_cast<unsigned char>(t * t * 120.0f);
            }
            px[y * kVignetteSize + x] = {0, 0, 0, alpha};
        }
    }
    return image;
}

void LoadUiFontAsset(RenderAssets& assets, const std::string& root) {
    for (const char* candidate : kUiFontCandidates) {
        const std::string path = DataFile(root + "/" + candidate);
        if (!FileExists(path.c_str())) continue;
        Font font{};
        // A file that exists but cannot be turned into a font does not end the search; the next
        // candidate is tried.
        if (!LoadSdfFont(path, font)) continue;
        assets.uiFont = font;
        assets.uiFontSdf = true;
        SetTextureFilter(assets.uiFont.texture, TEXTURE_FILTER_BILINEAR);
        return;
    }
    // The default font belongs to raylib. The cleared flag keeps UnloadAssets from handing it to
    // UnloadFont.
    assets.uiFont = GetFontDefault();
    assets.uiFontSdf = false;
}

void LoadAssets(RenderAssets& assets) { LoadAssetsFrom(assets, "."); }

void LoadAssetsFrom(RenderAssets& assets, const std::string& root) {
    LoadMainMenuAssetsFrom(assets.mainMenu, root);
    Image glow = MakeGlowImage();
    Image vignette = MakeVignetteImage();
    assets.glow = LoadTextureFromImage(glow);
    assets.vignette = LoadTextureFromImage(vignette);
    // The textures live in graphics memory now, so the pictures in CPU memory can go.
    UnloadImage(glow);
    UnloadImage(vignette);
    assets.glowLoaded = assets.glow.id != 0;
    assets.vignetteLoaded = assets.vignette.id != 0;

    LoadVedavSpritesFrom(assets.vedav, root + "/" + kVedavFolder);
    LoadRankFrameAssetsFrom(assets.rankFrames, root);
    LoadTutorialAssetsFrom(assets.tutorial, root);
    LoadHudAssetsFrom(assets.hud, root);
    LoadUiFontAsset(assets, root);

    for (size_t i = 0; i < kSettingsIcons.size(); ++i) {
        const std::string path = DataFile(root + "/" + kSettingsIcons[i].path);
        assets.settingsIcons[i] = LoadSvgAsTexture(path.c_str(), kSettingsIcons[i].size, kSettingsIcons[i].size);
    }
    LoadLogo(assets, root);
    LoadWindowIcons(root);

    if (assets.glowLoaded) SetTextureFilter(assets.glow, TEXTURE_FILTER_BILINEAR);
    if (assets.vignetteLoaded) SetTextureFilter(assets.vignette, TEXTURE_FILTER_BILINEAR);
    // This also reaches the default font when it is the fallback. Its texture is shared with
    // raylib's own text drawing, which is then smoothed too.
    if (assets.uiFont.texture.id != 0) SetTextureFilter(assets.uiFont.texture, TEXTURE_FILTER_BILINEAR);
}

void UnloadAssets(RenderAssets& assets) {
    UnloadMainMenuAssets(assets.mainMenu);
    UnloadVedavSprites(assets.vedav);
    UnloadRankFrameAssets(assets.rankFrames);
    UnloadTutorialAssets(assets.tutorial);
    UnloadHudAssets(assets.hud);
    if (assets.glowLoaded) UnloadTexture(assets.glow);
    if (assets.vignetteLoaded) UnloadTexture(assets.vignette);
    // Only a font built by LoadSdfFont is freed here.
    if (assets.uiFontSdf) UnloadFont(assets.uiFont);
    for (Texture2D& icon : assets.settingsIcons) {
        if (icon.id != 0) UnloadTexture(icon);
    }
    if (assets.logo.id != 0) UnloadTexture(assets.logo);
    ShutdownVideoPlayer(assets.menuFilm);
    // Dropping the old ids and flags keeps a later draw or a second unload from using textures
    // that are gone.
    assets = RenderAssets{};
}

}  // namespace infra::render_internal
