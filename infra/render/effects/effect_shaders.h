#pragma once
// The effect programs of rockets, smoke and explosion bursts, built once
// when the renderer starts with the colour families written into their text,
// and the map-pass entry of the explosions. Main thread only (GPU objects).
#include <string>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;

// The marker line a program's text carries where the palette functions go.
inline constexpr const char* kColorwayPaletteMarker = "// ZELMORAN_COLORWAY_PALETTE";
inline constexpr const char* kEffectShaderWarning = "PLASMA: shader unavailable; reduced effects until renderer reload";

// Builds the block once; later calls return at once. One warning when any
// program cannot be used.
void LoadExplosionShader(RenderState& state);
// Releases the valid programs and the texture and clears the block, so that
// the next load starts again.
void UnloadExplosionShader(RenderState& state);

// The source with its first palette marker replaced by cosmeticAccent,
// cosmeticArmor and cosmeticMetal over the sixteen colour families; the
// numbers are written the same in every locale.
std::string WithCosmeticPalette(const char* source);

// A program made from raylib's default vertex stage counts only when it is
// neither missing nor the default program.
bool IsEffectProgramValid(const Shader& shader);

// The explosions of the render state, drawn in the map pass before the terrain.
void DrawExplosionQuads(RenderState& state, const Rectangle& view, float unused);

// The explosion shape program's text.
const char* ExplosionProgramSource();

}  // namespace infra::render_internal
