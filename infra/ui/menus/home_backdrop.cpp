/*
 * Paints the film layer, its shade and the wordmark, either directly or through one kept copy.
 * DrawHomeBackdrop bundles its arguments into a Layers, hashes what decides the pixels into a key,
 * and passes both to CopyKeptBackdrop with DrawLayers as the painter. If the picture moves, does
 * not fill the screen, or CopyKeptBackdrop returns false, DrawLayers runs directly instead.
 */
#include "infra/ui/menus/home_backdrop.h"

#include <cstddef>
#include <cstdint>

#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/kept_backdrop.h"
#include "infra/ui/toolkit/menu_chrome.h"

namespace infra::ui::home {

namespace {

struct Layers {
    const CinemaPicture* picture = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    float strength = 0.0f;
    Rectangle brand{};
};

KeptBackdrop kept;

void DrawLayers(const void* context) {
    const Layers& l = *static_cast<const Layers*>(context);
    DrawCinemaPicture(*l.picture, l.width, l.height);
    CinemaShade(l.width, l.height, l.strength);
    if (l.brand.width > 0.0f && l.brand.height > 0.0f) DrawMenuBrand(l.brand);
}

// FNV-1a over the values that make a still backdrop's pixels, its size aside.
std::uint64_t ContentKey(const Layers& l, unsigned int poster, unsigned int wordmark) {
    // Raw bytes are hashed, so 0.0 and -0.0 give different keys although they draw alike. Textures
    // enter by id alone: new pixels under an unchanged id leave the key as it was.
    std::uint64_t key = 14695981039346656037ull;
    auto mix = [&key](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; i++) key = (key ^ bytes[i]) * 1099511628211ull;
    };
    mix(&poster, sizeof poster);
    mix(&wordmark, sizeof wordmark);
    mix(&l.strength, sizeof l.strength);
    mix(&l.brand, sizeof l.brand);
    return key;
}

}  // namespace

namespace detail {
bool HomeBackdropCopied() { return kept.copied; }
}  // namespace detail

void DrawHomeBackdrop(const CinemaPicture& picture, float width, float height, float strength, Rectangle brand) {
    // Reset before any branch, so a frame that takes the direct path cannot report the previous
    // frame's copy.
    kept.copied = false;
    const Layers layers{&picture, width, height, strength, brand};
    const bool screenSized = width == (float)GetScreenWidth() && height == (float)GetScreenHeight();
    // The copy covers every pixel, and nothing on the home page tests depth,
    // so the screen is not cleared under it.
    if (CinemaPictureStill(picture) && screenSized) {
        const unsigned int wordmark = render_internal::GetRenderState().assets.mainMenu.wordmark.id;
        if (CopyKeptBackdrop(kept, ContentKey(layers, picture.poster.id, wordmark), &DrawLayers, &layers)) return;
    }
    DrawLayers(&layers);
}

void UnloadHomeBackdrop() { UnloadKeptBackdrop(kept); }

}  // namespace infra::ui::home
