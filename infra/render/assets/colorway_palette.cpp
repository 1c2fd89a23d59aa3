/*
 * Keeps the colour families in a constant table and looks them up by number, so a returned
 * reference stays valid for the life of the program.
 */
#include "infra/render/assets/colorway_palette.h"

#include <array>
#include <cstddef>

namespace infra::render_internal {
namespace {

// The row order is the family number that callers pass, so rows must not be moved. Each row holds
// accent, armour, metal and gamma: number 4 gives the accent 255, 70, 100 with gamma 0.78. The
// gammas run from 0.6 to 1.6.
constexpr std::array<ColorwayPalette, 16> kPalettes{{
    {{47, 233, 243, 255}, {130, 115, 158, 255}, {76, 91, 119, 255}, 1.0f},     // CLASSIC
    {{255, 180, 46, 255}, {165, 128, 78, 255}, {122, 112, 88, 255}, 0.98f},    // SOLAR
    {{94, 242, 117, 255}, {45, 99, 78, 255}, {69, 98, 89, 255}, 0.82f},        // EMERALD
    {{190, 112, 255, 255}, {104, 71, 140, 255}, {94, 81, 116, 255}, 0.9f},     // AMETHYST
    {{255, 70, 100, 255}, {126, 48, 68, 255}, {101, 68, 80, 255}, 0.78f},      // RUBY
    {{255, 123, 112, 255}, {187, 151, 146, 255}, {175, 156, 153, 255}, 1.25f}, // CORAL
    {{255, 139, 48, 255}, {139, 91, 56, 255}, {119, 97, 80, 255}, 0.88f},      // TANGERINE
    {{255, 225, 80, 255}, {188, 173, 121, 255}, {180, 177, 153, 255}, 1.35f},  // CITRINE
    {{195, 242, 72, 255}, {92, 110, 65, 255}, {97, 111, 80, 255}, 0.88f},      // ANISE
    {{100, 242, 186, 255}, {150, 186, 168, 255}, {156, 185, 175, 255}, 1.25f}, // MINT
    {{35, 196, 177, 255}, {39, 83, 88, 255}, {61, 91, 98, 255}, 0.7f},         // LAGOON
    {{73, 177, 255, 255}, {130, 163, 196, 255}, {151, 175, 194, 255}, 1.25f},  // AZURE
    {{87, 120, 255, 255}, {48, 65, 116, 255}, {71, 88, 131, 255}, 0.78f},      // SAPPHIRE
    {{132, 104, 235, 255}, {95, 80, 134, 255}, {95, 90, 121, 255}, 0.88f},     // INDIGO
    {{255, 95, 207, 255}, {74, 67, 85, 255}, {77, 80, 92, 255}, 0.6f},         // FUCHSIA
    {{227, 238, 248, 255}, {221, 221, 210, 255}, {203, 215, 225, 255}, 1.6f},  // NACRE
}};

}  // namespace

const ColorwayPalette& GetColorwayPalette(int colorway) {
    // Numbers on both sides of the table fall back, so -1 and 16 both give row 0. The test has to
    // precede the cast, which would turn -1 into a huge index.
    if (colorway < 0 || colorway >= static_cast<int>(kPalettes.size())) return kPalettes[0];
    return kPalettes[static_cast<size_t>(colorway)];
}

}  // namespace infra::render_internal
