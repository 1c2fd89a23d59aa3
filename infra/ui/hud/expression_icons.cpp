/*
 * Rasterises the emote SVGs into one RGBA atlas, uploads it as a single mipmapped texture and
 * draws icons out of it by emote id. Everything shares one atlas record: the first build attempt
 * fills it, a draw starts that attempt if nothing has yet, and unloading resets it so that a later
 * draw builds again. An icon that could not be rasterised, or a texture that could not be made, is
 * drawn as text instead.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "infra/draw/ui_text.h"
#include "infra/draw/ui_text.h"
#include "infra/files/data_folders.h"
#include "infra/render/assets/svg_loader.h"
#include "infra/ui/hud/expressions.h"
#include "infra/ui/hud/expressions.h"

namespace infra::ui {

namespace {

constexpr int kIconSize = 128;
constexpr int kCellPitch = 144;
// Leaves 8 blank pixels on each side of a 128-pixel icon in its 144-pixel cell, so neighbours stay
// 16 pixels apart when filtering reads past an icon's edge.
constexpr int kCellInset = 8;
constexpr int kAtlasColumns = 3;

// By emote id minus one.
constexpr const char* kIconFiles[kExpressionIconCount] = {
    "smile", "heart", "party", "thumbs-up", "surprise", "gg", "ez", "happy-eyes", "victory", "backflip", "splits",
    "slide",
};

struct IconAtlas {
    Texture texture{};
    std::array<bool, kExpressionIconCount> ready{};
    // Set by the first attempt whether or not it succeeds, so missing icons are not read again on
    // every draw.
    bool attempted = false;
};

IconAtlas atlas;
std::string iconFolder = "assets/ui/emotes";

}  // namespace

namespace detail {

// Emote 5 gives i = 4, so column 1 and row 1, and its square starts at (152, 152).
Rectangle ExpressionIconCell(application::Emote emote) {
    const int i = static_cast<int>(emote) - 1;
    return Rectangle{static_cast<float>((i % kAtlasColumns) * kCellPitch + kCellInset),
                     static_cast<float>((i / kAtlasColumns) * kCellPitch + kCellInset), static_cast<float>(kIconSize),
                     static_cast<float>(kIconSize)};
}

std::array<bool, kExpressionIconCount> ExpressionIconReadyFlags() { return atlas.ready; }

// The folder is read only while the atlas is built; a later change shows after an unload and a new
// build.
void SetExpressionIconFolder(const char* folder) { iconFolder = folder != nullptr ? folder : "assets/ui/emotes"; }

}  // namespace detail

void InitExpressionIcons() {
    // Returning before the flag is set when there is no window keeps the attempt open for a later
    // call.
    if (atlas.attempted || !IsWindowReady()) return;
    atlas.attempted = true;
    Image image = GenImageColor(kExpressionAtlasWidth, kExpressionAtlasHeight, BLANK);
    if (image.data == nullptr) return;
    std::vector<unsigned char> scratch(static_cast<size_t>(kIconSize) * kIconSize * 4);
    auto* pixels = static_cast<unsigned char*>(image.data);
    for (int e = 1; e <= kExpressionIconCount; ++e) {
        const std::string path = DataFile(iconFolder + "/" + kIconFiles[e - 1] + ".svg");
        std::fill(scratch.begin(), scratch.end(), 0);
        // A failed icon leaves its cell blank and its flag false, and the loop goes on with the
        // others.
        if (!render_internal::RasterizeSvgIcon(path.c_str(), kIconSize, scratch.data())) continue;
        const Rectangle cell = detail::ExpressionIconCell(static_cast<application::Emote>(e));
        for (int y = 0; y < kIconSize; ++y) {
            const size_t to = ((static_cast<size_t>(cell.y) + y) * kExpressionAtlasWidth + static_cast<size_t>(cell.x)) * 4;
            std::memcpy(pixels + to, scratch.data() + static_cast<size_t>(y) * kIconSize * 4,
                        static_cast<size_t>(kIconSize) * 4);
        }
        atlas.ready[static_cast<size_t>(e - 1)] = true;
    }
    atlas.texture = LoadTextureFromImage(image);
    UnloadImage(image);
    if (atlas.texture.id != 0) {
        GenTextureMipmaps(&atlas.texture);
        SetTextureFilter(atlas.texture, TEXTURE_FILTER_TRILINEAR);
        SetTextureWrap(atlas.texture, TEXTURE_WRAP_CLAMP);
    }
    TraceLog(ExpressionIconsReady() ? LOG_INFO : LOG_WARNING, "EXPRESSIONS: SVG atlas initialized (%dx%d)",
             kExpressionAtlasWidth, kExpressionAtlasHeight);
}

bool ExpressionIconsReady() {
    if (atlas.texture.id == 0) return false;
    for (bool ready : atlas.ready) {
        if (!ready) return false;
    }
    return true;
}

void UnloadExpressionIcons() {
    if (atlas.texture.id != 0) UnloadTexture(atlas.texture);
    atlas = IconAtlas{};
}

void DrawExpressionIcon(application::Emote emote, Vector2 centre, float size, float alpha) {
    if (emote < 1 || emote > kExpressionIconCount) return;
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(size) || !std::isfinite(alpha)) return;
    if (!(size > 0.0f) || !(alpha > 0.0f)) return;
    InitExpressionIcons();
    const float a = std::fmin(1.0f, alpha);
    if (atlas.texture.id != 0 && atlas.ready[static_cast<size_t>(emote - 1)]) {
        // Premultiplied blending needs the fade in all four channels alike: alpha 0.5 gives k =
        // 128.
        const auto k = static_cast<unsigned char>(std::lround(255.0f * a));
        BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
        DrawTexturePro(atlas.texture, detail::ExpressionIconCell(emote),
                       Rectangle{centre.x - size * 0.5f, centre.y - size * 0.5f, size, size}, Vector2{}, 0.0f,
                       Color{k, k, k, k});
        EndBlendMode();
        return;
    }
    const char* text = emote == 6 ? "GG" : "?";
    const float textSize = 0.6f * size;
    const Vector2 measured = MeasureUiText(text, textSize);
    DrawUiText(text, Vector2{centre.x - measured.x * 0.5f, centre.y - measured.y * 0.5f}, textSize, Fade(WHITE, a));
}

}  // namespace infra::ui
