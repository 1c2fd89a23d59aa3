#pragma once

// The sprites the shipped arenas embed: painted from a seed and a palette
// with the asset painter, so the same program always writes the same bytes.

#include <cstdint>
#include <vector>

#include "tools/art/raster.h"

namespace zm_tools::arena_art {

// The colours one arena's sprites share; stone and foliage are tinted per
// place by the decor, these set the sprite's own light and shade.
struct Palette {
    zm_art::Rgba stoneLight;
    zm_art::Rgba stoneDark;
    zm_art::Rgba silhouette;
    zm_art::Rgba leaf;
    zm_art::Rgba leafDark;
    zm_art::Rgba blossom;
    zm_art::Rgba blossomDeep;
    zm_art::Rgba bark;
    zm_art::Rgba sky;  // the orb and the mist
};

Palette MoonlitRuin();
Palette EmberDusk();
Palette PaleMorning();

// A full orb with soft maria and a halo fading to nothing, `side` square.
zm_art::Canvas Orb(int side, const Palette& palette, uint32_t seed);
// A far skyline of arches and broken columns, opaque silhouette on clear.
zm_art::Canvas RuinSkyline(int width, int height, const Palette& palette, uint32_t seed);
// One fluted column with a capital, broken off at the top.
zm_art::Canvas BrokenColumn(int width, int height, const Palette& palette, uint32_t seed);
// A horizontal band of mist, thickest along its middle, faint at every edge.
zm_art::Canvas MistBand(int width, int height, const Palette& palette, uint32_t seed);
// A bronze brazier on three legs, its bowl rim at 38 % of the height from the
// top: the fire stands in the clear space above it.
zm_art::Canvas Brazier(int width, int height, uint32_t seed);
// A cherry tree: a forked trunk under a crown of blossom clusters.
zm_art::Canvas CherryTree(int side, const Palette& palette, uint32_t seed);
// A strand of ivy hanging from the top edge.
zm_art::Canvas HangingVine(int width, int height, const Palette& palette, uint32_t seed);
// A tuft of fern fronds rising from the bottom edge.
zm_art::Canvas FernTuft(int width, int height, const Palette& palette, uint32_t seed);
// A low cushion of moss, for when the moss shader cannot take the layer.
zm_art::Canvas MossCushion(int width, int height, const Palette& palette, uint32_t seed);
// A clear picture: markers whose meaning is their id draw nothing.
zm_art::Canvas Clear(int side);
// A slanting shaft of light, brightest at its top.
zm_art::Canvas LightShaft(int width, int height, const Palette& palette);

}  // namespace zm_tools::arena_art
