#pragma once

// The bake of the vegetation cache: a few tiles per call drawn into their atlas
// pages (moss cushions, accents rooted in the moss under them, the plant decor
// they replace), each with its outline and contact shadow composited from
// scratch targets and, for moving plants, its shadow written into a live page
// that drawing lets fall only on stone. Main thread, behind the loading screen.

#include <cstddef>

#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
struct WindBinding;
}  // namespace application

namespace infra::render_internal {

struct MapVisualRenderState;
struct VegetationContactRules;

inline constexpr const char* kAccentTexturePath = "assets/vegetation/botanical-accents-v3.png";
inline constexpr int kAccentTextureWidth = 1536;
inline constexpr int kAccentTextureHeight = 1024;
inline constexpr int kBakeTilesPerCall = 24;
inline constexpr double kBakeCallSeconds = 0.003;
inline constexpr int kRootBedSide = 256;

inline constexpr char kVegetationGpuFailure[] = "La preparation graphique de la vegetation a echoue sur cet appareil.";
inline constexpr char kAccentShaderFailure[] = "Les effets des plantes sont indisponibles sur cet appareil.";
inline constexpr char kAccentImageMissing[] = "Les textures des plantes manquent. Reinstalle la mise a jour.";
inline constexpr char kAccentImageMismatch[] = "Les textures des plantes ne correspondent pas a cette version.";
inline constexpr char kReceiverShaderFailure[] =
    "Le pilote graphique n'a pas pu compiler la reception des ombres vegetales.";
inline constexpr char kReceiverTextureFailure[] = "Le masque physique des ombres vegetales n'a pas pu etre cree.";

// One budgeted step of the bake: 1 to 24 tiles, none started once 3 ms have
// passed (or 1 to maxTiles within `seconds`). Nothing without a window,
// without a cache or once it is ready; falls back on the first GPU refusal.
// The clock, in seconds, is GetTime unless one is given.
void AdvanceVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual);
void AdvanceVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual, double (*clock)());
void AdvanceVegetationCache(MapVisualRenderState& state, const application::MapVisual& visual, double (*clock)(),
                            double seconds, int maxTiles);

// A sprite's shadow silhouette in the current target: moved by the contact
// offset, or, with a wind binding, leaning by the hanging tip offset in
// proportion to the distance along the binding's axis.
void DrawShadowSource(Texture2D texture, Rectangle source, Rectangle destination, Vector2 origin, float rotation,
                      Color tint, const VegetationContactRules& rules, const application::WindBinding* binding);

// The float texture that holds `floats` receiver values as RGBA texels: one
// row while it fits 32,764 bytes, else rows of 2,048 texels.
struct ReceiverTextureSize {
    int width = 0;
    int height = 0;
};
ReceiverTextureSize ReceiverTextureSizeFor(size_t floats);

// The programs of the bake and of the shadow receivers (GLSL 330).
const char* AccentFragmentSource();
const char* ContactFragmentSource();
const char* ReceiverVertexSource();
const char* ReceiverFragmentSource();

}  // namespace infra::render_internal
