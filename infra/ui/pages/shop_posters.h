#pragma once

// The shop's poster sheet: its named regions, and the texture the cards and
// the offer detail draw them from.

#include <array>
#include <string>
#include <string_view>

#include "raylib_core/raylib.h"

namespace infra::ui::shop {

namespace posters {

struct Layer {
    std::string name;  // prefix and art id
    Rectangle source{};
    float inset = 0.0f;
};

// The regions of the poster sheet, in the order the grid sorts by.
extern const std::array<Layer, 59> layers;

// The entry named prefix + id, or null.
const Layer* Find(std::string_view prefix, std::string_view id);

// "assets/ui/hub_collection/shop-posters.png", loaded by its first user with
// mipmaps and trilinear filtering; a failed load leaves id 0 for the run.
extern Texture2D sheet;
extern bool attempted;
bool EnsureSheet();
// Frees the sheet and forgets the attempt, so that a later renderer start loads it again.
void UnloadSheet();

// The poster "feature/" or "surface/" + artId, else "surface/astre", as a
// nine-patch over rect; false when nothing was drawn.
bool Surface(Rectangle rect, std::string_view artId, bool feature);

// The whole region scaled so that its part inside the inset margin fits the
// box, centred there and cut to clip; false when it cannot be scaled.
bool DrawPortrait(const Layer& layer, Rectangle box, Rectangle clip);

}  // namespace posters

}  // namespace infra::ui::shop
