#include "infra/ui/menus/home_backdrop.h"

#include <cstring>

#include "infra/ui/toolkit/kept_backdrop.h"

namespace infra::ui::home {

namespace {

struct Layers {
    const CinemaPicture* picture = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    float strength = 0.0f;
};

KeptBackdrop kept;

void DrawLayers(const void* context) {
    const Layers& l = *static_cast<const Layers*>(context);
    DrawCinemaPicture(*l.picture, l.width, l.height);
    CinemaShade(l.width, l.height, l.strength);
}

}  // namespace

namespace detail {
bool HomeBackdropCopied() { return kept.copied; }
}  // namespace detail

void DrawHomeBackdrop(const CinemaPicture& picture, float width, float height, float strength) {
    kept.copied = false;
    const Layers layers{&picture, width, height, strength};
    const bool screenSized = width == (float)GetScreenWidth() && height == (float)GetScreenHeight();
    if (CinemaPictureStill(picture) && screenSized) {
        std::uint32_t shade = 0;
        std::memcpy(&shade, &strength, sizeof shade);
        // Cleared as the drawn backdrop clears it, depth included.
        ClearBackground(kCinemaGround);
        if (CopyKeptBackdrop(kept, (std::uint64_t)shade << 32 | picture.poster.id, &DrawLayers, &layers)) return;
    }
    DrawLayers(&layers);
}

void UnloadHomeBackdrop() { UnloadKeptBackdrop(kept); }

}  // namespace infra::ui::home
