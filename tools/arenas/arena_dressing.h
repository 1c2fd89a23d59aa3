#pragma once

// The look of the shipped arenas: sky, decor planes, stone, lights, braziers,
// moss and the plants it grows, water, a cherry tree, wind-bound foliage and
// ambience, laid over the collision shapes the arena builders make. The
// dressing never adds, moves or removes a shape; it reads them to stand its
// pieces on floors and under ceilings.

#include "application/map_document.h"

namespace zm_tools {

// Assets the dressing embeds or names; the renderer recognises them by id.
inline constexpr const char* kBrazierAsset = "894d7b8b-3d66";
inline constexpr const char* kCherryTreeAsset = "ziv5-sakura-tree-v1";
inline constexpr const char* kMossAsset = "moss-cushion";
inline constexpr const char* kGrowthAsset = "ziv5-growth-fern";
inline constexpr const char* kWaterBasinAsset = "zelmoran-liquid-basin-water-v1";
inline constexpr const char* kWaterLevelAsset = "zelmoran-liquid-level-water-v1";
inline constexpr const char* kWaterDripAsset = "zelmoran-liquid-drip-water-v1";

// The moonlit stone ruin of the classic arena.
bool DressClassicArena(application::MapDocument& document);
// The duel map's ember-lit crossing at dusk.
bool DressDuelArena(application::MapDocument& document);
// The tutorial course: pale, calm and even, so the lesson reads first.
bool DressTutorialCourse(application::MapDocument& document);

}  // namespace zm_tools
